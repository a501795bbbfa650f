type Truthy<T> = Exclude<T, false | 0 | '' | null | undefined>;
export function waitFor<T>(what: string, check: () => T | Promise<T>, options?: { timeout?: number; interval?: number }): Promise<Truthy<T>>;
export function settledValue<T>(measure: () => T | Promise<T>, accept: (value: T) => boolean, options?: { timeout?: number; interval?: number }): Promise<T>;
export function boundedLook(what: string, ms: number): Promise<void>;
export function within<T>(promise: Promise<T>, ms: number): Promise<T | null>;
