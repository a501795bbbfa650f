import { describe, expect, it } from 'vitest';
import type { RealtimeChannel } from '@supabase/supabase-js';
import { createUsers, inject, openSignedIn, useBrowser } from '../harness';
import { onlineIdsFrom, type PresenceState } from '../../../ui/communities/online-set';

const env = inject('kivoro');
const browser = useBrowser();

/** Listens on `presence:global` as a signed-in user and rebuilds the online set the way the pages do. */
async function observe(channel: RealtimeChannel): Promise<() => Set<string>> {
  await new Promise<void>((subscribed, failed) => {
    channel.on('presence', { event: 'sync' }, () => {});
    channel.subscribe((status, error) => {
      if (status === 'SUBSCRIBED') subscribed();
      else if (status !== 'CLOSED') failed(error ?? new Error(status));
    });
  });
  return () => onlineIdsFrom(channel.presenceState() as PresenceState);
}

describe('global presence', () => {
  it('holds a user while any of their pages is open and loses them at sign-out', async () => {
    const [ana, bruno] = await createUsers(env, 'Gaia', 'Gael');
    const channel = ana!.client.channel('presence:global', { config: { private: true, presence: { key: ana!.id } } });
    const online = await observe(channel);
    const isOnline = () => online().has(bruno!.id);
    try {
      const first = await openSignedIn(browser(), env, bruno!);
      await expect.poll(isOnline, { timeout: 15_000 }).toBe(true);
      const second = await openSignedIn(browser(), env, bruno!);
      await expect.poll(() => (channel.presenceState()[bruno!.id] ?? []).length, { timeout: 15_000 }).toBe(2);

      await first.context.close();
      await expect.poll(() => (channel.presenceState()[bruno!.id] ?? []).length, { timeout: 15_000 }).toBe(1);
      expect(isOnline()).toBe(true);
      await second.context.close();
      await expect.poll(isOnline, { timeout: 15_000 }).toBe(false);

      const again = await openSignedIn(browser(), env, bruno!);
      await expect.poll(isOnline, { timeout: 15_000 }).toBe(true);
      await again.page.getByRole('button', { name: 'Configurações' }).first().click();
      await again.page.getByRole('dialog', { name: 'Configurações' }).getByRole('button', { name: 'Sair', exact: true }).click();
      await expect.poll(isOnline, { timeout: 15_000 }).toBe(false);
      await again.context.close();
    } finally {
      await ana!.client.removeChannel(channel);
    }
  }, 120_000);
});
