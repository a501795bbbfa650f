// The view's ordering rules against a scripted backend: the gap between subscribing and the
// history page, status reports of channels already left, and the reconnect.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Status = 'SUBSCRIBED' | 'CHANNEL_ERROR' | 'TIMED_OUT' | 'CLOSED';
type Handler = (payload: unknown) => void;

class FakeChannel {
  handlers: { type: string; filter: Record<string, string>; handler: Handler }[] = [];
  status: ((s: Status) => void) | null = null;
  removed = false;
  constructor(readonly name: string) {}
  on(type: string, filter: Record<string, string>, handler: Handler) {
    this.handlers.push({ type, filter, handler });
    return this;
  }
  subscribe(cb: (s: Status) => void) {
    this.status = cb;
    return this;
  }
  emit(table: string, eventType: string, row: Record<string, unknown>) {
    for (const h of this.handlers) {
      if (h.type !== 'postgres_changes' || h.filter.table !== table) continue;
      if (h.filter.event !== '*' && h.filter.event !== eventType) continue;
      h.handler({ eventType, new: eventType === 'DELETE' ? {} : row, old: eventType === 'DELETE' ? row : {} });
    }
  }
}

const state = vi.hoisted(() => ({
  channels: [] as unknown[],
  /** Pending answers to history reads, in request order. */
  history: [] as { resolve: (r: { data: unknown; error: unknown }) => void }[],
}));

vi.mock('../backend/channels', () => ({
  openChannel: (name: string) => {
    const c = new FakeChannel(name);
    state.channels.push(c);
    return c;
  },
  closeChannel: async (c: FakeChannel) => void (c.removed = true),
}));

vi.mock('../backend/client', () => {
  const query = (table: string) => {
    const q: Record<string, unknown> = {};
    for (const m of ['select', 'eq', 'order', 'limit', 'lt', 'in', 'insert', 'update', 'delete']) q[m] = () => q;
    q.then = (ok: (r: unknown) => void) => {
      if (table === 'messages') return new Promise((resolve) => state.history.push({ resolve })).then(ok);
      return Promise.resolve({ data: [], error: null }).then(ok);
    };
    return q;
  };
  return { backend: { from: query, getChannels: () => [], removeChannel: async () => 'ok' } };
});

const { MessageView, RECONNECTING_TEXT } = await import('./message-view.svelte');

const row = (id: string) => ({ id, content: id, author_id: 'x', created_at: `2025-01-01T00:00:0${id}.000Z`, edited_at: null, attachment_url: null, attachment_name: null, attachment_type: null, channel_id: 'A' });
const ids = (view: InstanceType<typeof MessageView>) => view.messages.map((m) => m.id);
const lastChannel = () => state.channels.at(-1) as FakeChannel;
/** Lets awaited backend answers and their continuations run. */
const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

function newView() {
  return new MessageView({
    table: 'messages',
    columns: '*',
    channelColumn: 'channel_id',
    channelPrefix: 'messages:',
    uploadFolder: 'attachments',
    reactions: true,
    typing: true,
    me: () => 'me',
  });
}

beforeEach(() => {
  state.channels.length = 0;
  state.history.length = 0;
});

describe('opening a channel', () => {
  it('subscribes before asking for history and keeps a message written in between, once', async () => {
    const view = newView();
    await view.open('A');
    const channel = lastChannel();
    expect(channel.name).toBe('messages:A');
    expect(state.history).toHaveLength(0);
    channel.status!('SUBSCRIBED');
    await settle();
    expect(state.history).toHaveLength(1);
    // While the page is away: one row the page will hold, one written after the query ran.
    channel.emit('messages', 'INSERT', row('3'));
    channel.emit('messages', 'INSERT', row('4'));
    state.history[0]!.resolve({ data: [row('3'), row('2'), row('1')], error: null });
    await settle();
    expect(ids(view)).toEqual(['1', '2', '3', '4']);
    channel.emit('messages', 'INSERT', row('4'));
    channel.emit('messages', 'DELETE', { id: '2' });
    expect(ids(view)).toEqual(['1', '3', '4']);
  });

  it('a failed history keeps what a reopen of the same channel showed', async () => {
    const view = newView();
    await view.open('A');
    lastChannel().status!('SUBSCRIBED');
    await settle();
    state.history[0]!.resolve({ data: [row('1')], error: null });
    await settle();
    await view.open('A');
    lastChannel().status!('SUBSCRIBED');
    await settle();
    state.history[1]!.resolve({ data: null, error: { message: 'down' } });
    await settle();
    expect(ids(view)).toEqual(['1']);
  });
});

describe('connection status', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('ignores reports of a channel already left, reconnects 3000 ms after a loss', async () => {
    const view = newView();
    await view.open('A');
    const left = lastChannel();
    await view.open('B');
    const current = lastChannel();
    expect(left.removed).toBe(true);
    left.status!('CLOSED');
    expect(view.syncNote).toBe('');

    current.status!('CHANNEL_ERROR');
    expect(view.syncNote).toBe(RECONNECTING_TEXT);
    await vi.advanceTimersByTimeAsync(2999);
    expect(state.channels).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(state.channels).toHaveLength(3);
    expect(lastChannel().name).toBe('messages:B');
    lastChannel().status!('SUBSCRIBED');
    expect(view.syncNote).toBe('');
  });

  it('does not reconnect a channel that was cleared meanwhile', async () => {
    const view = newView();
    await view.open('A');
    lastChannel().status!('TIMED_OUT');
    view.clear();
    await vi.advanceTimersByTimeAsync(5000);
    expect(state.channels).toHaveLength(1);
  });
});

describe('sending', () => {
  it('keeps what was typed while the previous message was on its way', async () => {
    const view = newView();
    await view.open('A');
    view.composerText = 'primeira';
    const sending = view.send();
    await settle();
    view.composerText = 'segunda';
    state.history.at(-1)!.resolve({ data: null, error: null });
    await sending;
    expect(view.composerText).toBe('segunda');

    const again = view.send();
    await settle();
    state.history.at(-1)!.resolve({ data: null, error: null });
    await again;
    expect(view.composerText).toBe('');
  });
});
