// The pages' channel opener and live feeds on the real client library and the real backend: the
// client hands back its held instance for a name, which only shows with the real one.
import { describe, expect, it } from 'vitest';
import type { RealtimeChannel, SupabaseClient } from '@supabase/supabase-js';
import { channelOpener } from '../../../ui/backend/channel-opener';
import { liveFeedOpener } from '../../../ui/backend/live-feed';
import { createUsers, inject } from '../harness';

const env = inject('kivoro');
const FEED = 'friendships-changes';

function joined(channel: RealtimeChannel): Promise<void> {
  return new Promise((resolve, reject) =>
    channel.subscribe((status, error) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status !== 'CLOSED') reject(new Error(`${status}: ${error?.message ?? ''}`));
    }),
  );
}

/** Friendship rows of `from` as its channel delivers them, each insert counted. */
function inserts() {
  const seen: string[] = [];
  const waiters: (() => void)[] = [];
  return {
    seen,
    bind(channel: RealtimeChannel) {
      channel.on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'friendships' }, (payload) => {
        seen.push((payload.new as { addressee_id: string }).addressee_id);
        waiters.splice(0).forEach((wake) => wake());
      });
    },
    async until(id: string) {
      while (!seen.includes(id)) await new Promise<void>((wake) => waiters.push(wake));
    },
  };
}

const request = (client: SupabaseClient, from: string, to: string) =>
  client.from('friendships').insert({ requester_id: from, addressee_id: to, status: 'pending' }).then(({ error }) => expect(error).toBeNull());

describe('channel opener on the real client', () => {
  it('a name left and opened again at once gets a fresh channel, which joins and delivers', async () => {
    const [ana, bia] = await createUsers(env, 'Abridor Ana', 'Abridor Bia');
    const open = channelOpener(ana!.client);
    const first = open(FEED);
    const old = (await first.opened)!;
    await joined(old);

    void first.leave();
    const second = open(FEED);
    const fresh = (await second.opened)!;
    expect(fresh).not.toBe(old);
    expect(ana!.client.getChannels()).toEqual([fresh]);
    const feed = inserts();
    feed.bind(fresh);
    await joined(fresh);
    await request(ana!.client, ana!.id, bia!.id);
    await feed.until(bia!.id);

    await second.leave();
    expect(ana!.client.getChannels()).toEqual([]);
  });

  it('a holder that leaves while waiting never opens, and the next one still does', async () => {
    const [ana] = await createUsers(env, 'Abridor Caio');
    const open = channelOpener(ana!.client);
    const first = open(FEED);
    const waiting = open(FEED);
    const third = open(FEED);
    await joined((await first.opened)!);
    const waitingLeft = waiting.leave();
    await first.leave();
    await waitingLeft;
    expect(await waiting.opened).toBeNull();
    await joined((await third.opened)!);
    await third.leave();
  });

  it('a live feed renewed twice in a row ends on one channel with one binding, and asks once for a catch-up', async () => {
    const [ana, ...others] = await createUsers(env, 'Renova Ana', 'Renova Bia', 'Renova Caio');
    const renewals = new Set<() => void>();
    const openFeed = liveFeedOpener(channelOpener(ana!.client), (listener) => (renewals.add(listener), () => renewals.delete(listener)));
    const feed = inserts();
    const channels: RealtimeChannel[] = [];
    let caughtUp = 0;
    let catchUpWaiter: (() => void) | null = null;
    const live = openFeed(FEED, {
      bind: (channel) => (channels.push(channel), feed.bind(channel)),
      caughtUp: () => (caughtUp++, catchUpWaiter?.()),
    });
    await expect.poll(() => channels[0]?.state, { timeout: 30_000 }).toBe('joined');
    await request(ana!.client, ana!.id, others[0]!.id);
    await feed.until(others[0]!.id);

    const renewed = new Promise<void>((resolve) => (catchUpWaiter = resolve));
    renewals.forEach((renew) => renew());
    renewals.forEach((renew) => renew());
    await renewed;
    expect(caughtUp).toBe(1);
    expect(ana!.client.getChannels()).toEqual([channels.at(-1)]);

    await request(ana!.client, ana!.id, others[1]!.id);
    await feed.until(others[1]!.id);
    expect(feed.seen.filter((id) => id === others[1]!.id)).toHaveLength(1);

    await live.leave();
    expect(ana!.client.getChannels()).toEqual([]);
  });
});
