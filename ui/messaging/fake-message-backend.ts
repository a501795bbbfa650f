// Test fixture: a message backend whose answers the test gives, and realtime channels whose
// status reports and change events the test sends.
import type { RealtimeChannel } from '@supabase/supabase-js';
import type { Outcome } from '$lib/backend/outcome';
import type { MessageBackend } from './message-backend';
import { CHANNEL_MESSAGES, type MessageSource } from './message-source';

type Status = 'SUBSCRIBED' | 'CHANNEL_ERROR' | 'TIMED_OUT' | 'CLOSED';
type Handler = (payload: unknown) => void;
type Method = Exclude<keyof MessageBackend, 'source' | 'openChannel'>;

export const ok = <T>(data: T): Outcome<T> => ({ data, error: null });
export const refused = (message: string): Outcome<never> => ({ data: null, error: { message } });

export class FakeChannel {
  handlers: { type: string; filter: Record<string, string>; handler: Handler }[] = [];
  report: ((status: Status) => void) | null = null;
  removed = false;
  state = 'joining';
  sent: { event: string; payload: unknown }[] = [];
  constructor(readonly name: string) {}
  on(type: string, filter: Record<string, string>, handler: Handler) {
    this.handlers.push({ type, filter, handler });
    return this;
  }
  subscribe(report: (status: Status) => void) {
    this.report = report;
    return this;
  }
  async httpSend(event: string, payload: unknown) {
    this.sent.push({ event, payload });
  }
  emit(table: string, eventType: 'INSERT' | 'UPDATE' | 'DELETE', row: object) {
    for (const h of this.handlers) {
      if (h.type !== 'postgres_changes' || h.filter.table !== table) continue;
      if (h.filter.event !== '*' && h.filter.event !== eventType) continue;
      h.handler({ eventType, new: eventType === 'DELETE' ? {} : row, old: eventType === 'DELETE' ? row : {} });
    }
  }
}

interface Call {
  method: Method;
  args: unknown[];
  resolve(answer: Outcome<unknown>): void;
}

/** Methods in `answers` answer at once; every other call waits in `calls` until the test answers it. */
export function fakeMessageBackend(answers: Partial<Record<Method, Outcome<unknown>>> = {}, source: MessageSource = CHANNEL_MESSAGES) {
  const channels: FakeChannel[] = [];
  const calls: Call[] = [];
  const backend = { source } as MessageBackend;
  const methods: Method[] = ['historyPage', 'reactionsOf', 'insert', 'updateContent', 'remove', 'addReaction', 'removeReaction', 'upload'];
  for (const method of methods) {
    (backend as unknown as Record<Method, (...args: unknown[]) => Promise<unknown>>)[method] = (...args) =>
      new Promise((resolve) => {
        const call = { method, args, resolve };
        calls.push(call);
        const answer = answers[method];
        if (answer) {
          answered.add(call);
          resolve(answer);
        }
      });
  }
  backend.openChannel = (name) => {
    const channel = new FakeChannel(name);
    channels.push(channel);
    return { opened: Promise.resolve(channel as unknown as RealtimeChannel), leave: async () => void (channel.removed = true) };
  };
  return {
    backend,
    channels,
    lastChannel: () => channels.at(-1)!,
    callsOf: (method: Method) => calls.filter((c) => c.method === method),
    /** The oldest unanswered call of `method`. */
    next(method: Method): Call {
      const call = calls.find((c) => c.method === method && !answered.has(c));
      if (!call) throw new Error(`no pending ${method}`);
      answered.add(call);
      return call;
    },
  };
}

const answered = new WeakSet<object>();

/** Lets awaited answers and their continuations run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}

export const row = (id: string, extra: object = {}) => ({
  id,
  content: id,
  author_id: 'x',
  created_at: `2025-01-01T00:00:0${id}.000Z`,
  edited_at: null,
  attachment_url: null,
  attachment_name: null,
  attachment_type: null,
  ...extra,
});
