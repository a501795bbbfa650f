export function waitFor<T>(what: string, check: () => T | Promise<T>, options?: { timeout?: number; interval?: number }): Promise<NonNullable<T>>;
export function settledValue<T>(measure: () => T | Promise<T>, accept: (value: T) => boolean, options?: { timeout?: number; interval?: number }): Promise<T>;
export function boundedLook(what: string, ms: number): Promise<void>;
export function within<T>(promise: Promise<T>, ms: number): Promise<T | null>;
