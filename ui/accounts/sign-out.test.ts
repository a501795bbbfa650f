import { describe, expect, it } from 'vitest';
import { onBeforeSignOut, onSignOutClear, signOutWith, type SignOutAuth } from './sign-out';

function fakeAuth(log: string[], result: 'ok' | 'error' | 'throws'): SignOutAuth {
  return {
    signOut: async () => {
      log.push('auth');
      if (result === 'throws') throw new TypeError('Failed to fetch');
      return { error: result === 'error' ? { message: 'offline' } : null };
    },
    dropLocalSession: async () => void log.push('drop'),
  };
}

describe('sign-out', () => {
  it.each([
    ['request succeeds', 'ok', ['voice-start', 'voice-done', 'auth', 'clear']],
    ['request fails', 'error', ['voice-start', 'voice-done', 'auth', 'drop', 'clear']],
    ['request throws', 'throws', ['voice-start', 'voice-done', 'auth', 'drop', 'clear']],
  ] as const)('%s: waits for voice, signs out, drops the session if needed, then clears', async (_n, result, order) => {
    const log: string[] = [];
    const offs = [
      onBeforeSignOut(async () => {
        log.push('voice-start');
        await new Promise((r) => setTimeout(r, 5));
        log.push('voice-done');
      }),
      onSignOutClear(() => void log.push('clear')),
    ];
    await signOutWith(fakeAuth(log, result));
    offs.forEach((off) => off());
    expect(log).toEqual(order);
  });

  it('a failing step does not stop the sign-out, and unregistered steps no longer run', async () => {
    const log: string[] = [];
    const offBroken = onBeforeSignOut(() => {
      throw new Error('voice stuck');
    });
    const offGone = onSignOutClear(() => void log.push('gone'));
    offGone();
    await signOutWith(fakeAuth(log, 'ok'));
    offBroken();
    expect(log).toEqual(['auth']);
  });

  it('a second press joins the running sign-out', async () => {
    const log: string[] = [];
    const auth = fakeAuth(log, 'ok');
    await Promise.all([signOutWith(auth), signOutWith(auth)]);
    expect(log).toEqual(['auth']);
  });
});
