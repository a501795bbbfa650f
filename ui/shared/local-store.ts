// Guarded access to the page's local storage: storage can be missing, full or forbidden,
// and every failure gives the caller's default instead of an exception.

function storage(): Storage | undefined {
  try {
    return typeof localStorage === 'undefined' ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

export function readText(key: string, fallback: string | null = null): string | null {
  try {
    const value = storage()?.getItem(key);
    return value ?? fallback;
  } catch {
    return fallback;
  }
}

export function writeText(key: string, value: string): boolean {
  try {
    const store = storage();
    if (!store) return false;
    store.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeKey(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // Nothing to keep consistent: a failed removal leaves the old value readable.
  }
}

export function readJson<T>(key: string, fallback: T, isValid?: (value: unknown) => value is T): T {
  const text = readText(key);
  if (text === null) return fallback;
  try {
    const value: unknown = JSON.parse(text);
    if (isValid && !isValid(value)) return fallback;
    return value as T;
  } catch {
    return fallback;
  }
}

export function writeJson(key: string, value: unknown): boolean {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return false;
  }
  return writeText(key, text);
}

export function readBoolean(key: string, fallback: boolean): boolean {
  const text = readText(key);
  if (text === 'true') return true;
  if (text === 'false') return false;
  return fallback;
}

export function writeBoolean(key: string, value: boolean): boolean {
  return writeText(key, value ? 'true' : 'false');
}
