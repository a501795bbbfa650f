import { describe, expect, it, vi } from 'vitest';
import type { UpdateInfo } from '../host/bridge-types';
import { AppUpdates, CHECK_FAILED_TEXT, INSTALL_FAILED_TEXT, type UpdaterHost } from './app-updates.svelte';

const offer = (version: string): UpdateInfo => ({ currentVersion: '0.2.3', version, date: null, body: null, rawJson: {} });

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((ok, fail) => ((resolve = ok), (reject = fail)));
  return { promise, resolve, reject };
}

function fakeHost(overrides: Partial<UpdaterHost> = {}) {
  return {
    version: vi.fn(async () => '0.2.3'),
    check: vi.fn(async (): Promise<UpdateInfo | null> => null),
    downloadAndInstall: vi.fn(async () => {}),
    restart: vi.fn(async () => {}),
    ...overrides,
  };
}

describe('update check', () => {
  it('starts without waiting for the version, and one check at a time', async () => {
    const version = deferred<string>();
    const answer = deferred<UpdateInfo | null>();
    const host = fakeHost({ version: () => version.promise, check: vi.fn(() => answer.promise) });
    const updates = new AppUpdates(host);
    updates.start();
    expect(updates.checking).toBe(true);
    await updates.check();
    expect(host.check).toHaveBeenCalledTimes(1);

    answer.resolve(offer('0.3.0'));
    await vi.waitFor(() => expect(updates.checking).toBe(false));
    expect(updates.available?.version).toBe('0.3.0');
    expect(updates.appVersion).toBe('');
    version.resolve('0.2.3');
    await vi.waitFor(() => expect(updates.appVersion).toBe('0.2.3'));
  });

  it.each([
    ['a host refusal (plain text)', 'the update endpoint answered 500', CHECK_FAILED_TEXT],
    ['a script error outside the host', new TypeError('window.__KIVORO__ is undefined'), 'window.__KIVORO__ is undefined'],
    ['an error without a message', new Error(''), CHECK_FAILED_TEXT],
  ])('after %s the offer stays and the text is set until the next check', async (_case, reason, text) => {
    const check = vi.fn(async (): Promise<UpdateInfo | null> => offer('0.3.0'));
    const updates = new AppUpdates(fakeHost({ check }));
    await updates.check();
    check.mockRejectedValueOnce(reason);
    await updates.check();
    expect(updates.errorText).toBe(text);
    expect(updates.available?.version).toBe('0.3.0');
    expect(updates.checking).toBe(false);

    check.mockResolvedValueOnce(null);
    await updates.check();
    expect(updates.errorText).toBe('');
    expect(updates.available).toBeNull();
  });

  it('finds a dismissed update again on the next check', async () => {
    const updates = new AppUpdates(fakeHost({ check: async () => offer('0.3.0') }));
    await updates.check();
    updates.dismiss();
    expect(updates.available).toBeNull();
    await updates.check();
    expect(updates.available?.version).toBe('0.3.0');
  });
});

describe('install update', () => {
  it('installs, then restarts; nothing without an offer or while one install runs', async () => {
    const download = deferred<void>();
    const host = fakeHost({ check: async () => offer('0.3.0'), downloadAndInstall: vi.fn(() => download.promise) });
    const updates = new AppUpdates(host);
    await updates.install();
    expect(host.downloadAndInstall).not.toHaveBeenCalled();

    await updates.check();
    const running = updates.install();
    expect(updates.installing).toBe(true);
    await updates.install();
    expect(host.downloadAndInstall).toHaveBeenCalledTimes(1);

    // A check that ends meanwhile replaces the offer without touching the install.
    await updates.check();
    expect(updates.installing).toBe(true);

    download.resolve();
    await running;
    expect(host.restart).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a host refusal', 'the update signature does not verify', INSTALL_FAILED_TEXT],
    ['a script error', new TypeError('window.__KIVORO__ is undefined'), 'window.__KIVORO__ is undefined'],
  ])('after %s the offer stays and the button works again', async (_case, reason, text) => {
    const host = fakeHost({ check: async () => offer('0.3.0'), downloadAndInstall: vi.fn().mockRejectedValueOnce(reason) });
    const updates = new AppUpdates(host);
    await updates.check();
    await updates.install();
    expect(updates).toMatchObject({ errorText: text, installing: false, available: { version: '0.3.0' } });
    expect(host.restart).not.toHaveBeenCalled();

    await updates.install();
    expect(updates.errorText).toBe('');
    expect(host.restart).toHaveBeenCalledTimes(1);
  });
});
