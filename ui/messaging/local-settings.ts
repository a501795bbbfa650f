// Guarded local storage for this subsystem's keys: a failure reads as absent and writes are dropped.

export const LAST_READ_KEY_PREFIX = 'kivoro.lastRead.';
export const SOUNDS_MUTED_KEY = 'kivoro.soundsMuted';

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function defaultStore(): KeyValueStore | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readSetting(key: string, store: KeyValueStore | null = defaultStore()): string | null {
  try {
    return store ? store.getItem(key) : null;
  } catch {
    return null;
  }
}

export function writeSetting(key: string, value: string, store: KeyValueStore | null = defaultStore()): void {
  try {
    store?.setItem(key, value);
  } catch {
    // Storage full or blocked: the setting lives for this page only.
  }
}
