// What a page's client does on the wire: token refreshes (the Auth grant's answers) and channel
// joins confirmed by the realtime service, so a test can wait for the real thing.
import type { Page } from 'playwright-core';

interface Frame {
  topic: string;
  event: string;
  ref: string | null;
  payload: { status?: string };
}

/** Phoenix frames in either serialisation the client speaks (array or object). */
function parse(text: string | Buffer): Frame | null {
  try {
    const value = JSON.parse(text.toString());
    if (Array.isArray(value)) return { ref: value[1], topic: value[2], event: value[3], payload: value[4] ?? {} };
    return { ref: value.ref ?? null, topic: value.topic, event: value.event, payload: value.payload ?? {} };
  } catch {
    return null;
  }
}

export function watchRealtime(page: Page) {
  let refreshes = 0;
  /** Confirmed joins per topic (without the "realtime:" prefix). */
  const joins = new Map<string, number>();
  /** Topics joined and not left since. */
  const held = new Set<string>();
  const wakers = new Set<() => void>();
  const wake = () => wakers.forEach((w) => w());

  page.on('response', (response) => {
    if (!response.url().includes('/auth/v1/token?grant_type=refresh_token') || !response.ok()) return;
    refreshes++;
    wake();
  });
  page.on('websocket', (socket) => {
    const asked = new Map<string, string>();
    socket.on('framesent', ({ payload }) => {
      const frame = parse(payload);
      if (frame?.event === 'phx_join' && frame.ref) asked.set(frame.ref, frame.topic.replace(/^realtime:/, ''));
      if (frame?.event === 'phx_leave') held.delete(frame.topic.replace(/^realtime:/, ''));
    });
    socket.on('framereceived', ({ payload }) => {
      const frame = parse(payload);
      if (frame?.event !== 'phx_reply' || !frame.ref || frame.payload.status !== 'ok') return;
      const topic = asked.get(frame.ref);
      if (topic === undefined) return;
      asked.delete(frame.ref);
      joins.set(topic, (joins.get(topic) ?? 0) + 1);
      held.add(topic);
      wake();
    });
  });

  const until = (what: string, done: () => boolean, timeoutMs: number) =>
    new Promise<void>((resolve, reject) => {
      const check = () => {
        if (!done()) return;
        wakers.delete(check);
        clearTimeout(timer);
        resolve();
      };
      const timer = setTimeout(() => {
        wakers.delete(check);
        reject(new Error(`timed out waiting for ${what}; joins ${JSON.stringify([...joins])}, held ${JSON.stringify([...held])}, refreshes ${refreshes}`));
      }, timeoutMs);
      wakers.add(check);
      check();
    });

  return {
    refreshes: () => refreshes,
    refreshed: (count: number, timeoutMs: number) => until(`${count} refreshes`, () => refreshes >= count, timeoutMs),
    /** The confirmed joins so far, per topic. */
    joinsNow: () => new Map(joins),
    /**
     * For each of `prefixes` a channel is held, and every held channel starting with one of them
     * was joined again after `before` (from `joinsNow`).
     */
    rejoinedSince: (before: Map<string, number>, prefixes: string[], timeoutMs: number) =>
      until(
        `channels ${prefixes.join(', ')} joined afresh`,
        () => {
          const renewed = [...held].filter((topic) => prefixes.some((p) => topic.startsWith(p)));
          return (
            prefixes.every((p) => renewed.some((topic) => topic.startsWith(p))) &&
            renewed.every((topic) => (joins.get(topic) ?? 0) > (before.get(topic) ?? 0))
          );
        },
        timeoutMs,
      ),
  };
}
