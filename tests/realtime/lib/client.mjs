// The real supabase-js client, one per simulated page, and waiting helpers.
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';

export function pageClient(backend, user) {
  const client = createClient(backend.url, backend.publishableKey, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket, params: { eventsPerSecond: -1 }, heartbeatIntervalMs: 5000 },
    global: user ? { headers: { Authorization: `Bearer ${user.token}` } } : {},
  });
  if (user) client.realtime.setAuth(user.token);
  return client;
}

// Subscribes and resolves with the first terminal status ("SUBSCRIBED", "CHANNEL_ERROR", ...).
export function subscribe(channel) {
  return new Promise((done) => {
    channel.subscribe((status, error) => done({ status, error }));
  });
}

// Collects events into an array and lets a test wait for a count.
export class Inbox {
  constructor() {
    this.items = [];
    this.waiters = [];
  }
  push = (item) => {
    this.items.push(item);
    this.waiters = this.waiters.filter((waiter) => !waiter());
  };
  until(predicate, timeoutMs = 5000, what = 'events') {
    return new Promise((done, fail) => {
      const check = () => {
        if (predicate(this.items)) {
          clearTimeout(timer);
          done(this.items);
          return true;
        }
        return false;
      };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((waiter) => waiter !== check);
        fail(new Error(`timed out waiting for ${what}; got ${JSON.stringify(this.items).slice(0, 2000)}`));
      }, timeoutMs);
      if (!check()) this.waiters.push(check);
    });
  }
  count(n, timeoutMs) {
    return this.until((items) => items.length >= n, timeoutMs, `${n} events`);
  }
}

export async function closeAll(clients) {
  await Promise.all(clients.map((client) => client.removeAllChannels()));
  for (const client of clients) client.realtime.disconnect();
}
