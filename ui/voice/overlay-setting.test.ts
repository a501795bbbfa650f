import { afterEach, expect, it, vi } from 'vitest';
import { OVERLAY_SETTING_KEY, OverlaySetting } from './overlay-setting.svelte';

afterEach(() => vi.unstubAllGlobals());

function storageWith(stored: string | null, failing = false) {
  const values = new Map<string, string>(stored === null ? [] : [[OVERLAY_SETTING_KEY, stored]]);
  const fail = () => {
    throw new DOMException('denied', 'SecurityError');
  };
  vi.stubGlobal('localStorage', {
    getItem: (key: string) => (failing ? fail() : (values.get(key) ?? null)),
    setItem: (key: string, value: string) => (failing ? fail() : values.set(key, value)),
  });
  return values;
}

it.each([
  [null, false, true],
  ['0', false, false],
  ['1', false, true],
  ['false', false, true],
  ['', false, true],
  ['0', true, true],
] as const)('stored %j (storage failing: %s) reads as on: %s', (stored, failing, on) => {
  storageWith(stored, failing);
  expect(new OverlaySetting().on).toBe(on);
});

it('stores "0" and "1" as it is switched, and keeps working when the write fails', () => {
  const values = storageWith(null);
  const setting = new OverlaySetting();
  setting.toggle();
  expect([setting.on, values.get(OVERLAY_SETTING_KEY)]).toEqual([false, '0']);
  setting.toggle();
  expect([setting.on, values.get(OVERLAY_SETTING_KEY)]).toEqual([true, '1']);

  storageWith(null, true);
  const unstored = new OverlaySetting();
  unstored.toggle();
  expect(unstored.on).toBe(false);
});
