// The feed's ordering rules against a scripted backend: the gap between subscribing and the
// history page, status reports of channels already left, and the reconnect.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeMessageBackend, ok, refused, row, settle } from './fake-message-backend';
import { RECONNECTING_TEXT } from './message-feed.svelte';
import { MessageView } from './message-view.svelte';

function setUp(answers: Parameters<typeof fakeMessageBackend>[0] = {}) {
  const fake = fakeMessageBackend({ reactionsOf: ok([]), ...answers });
  const opened: string[] = [];
  const view = new MessageView(fake.backend, { me: () => 'me', onOpened: (id) => opened.push(id) });
  const ids = () => view.feed.messages.map((m) => m.id);
  return { ...fake, view, feed: view.feed, ids, opened };
}

describe('opening a channel', () => {
  it('shows history at once, marks read, then subscribes; catches up once joined without doubles', async () => {
    const { feed, lastChannel, callsOf, next, ids, opened } = setUp();
    const opening = feed.open('A');
    expect([callsOf('historyPage').length, opened]).toEqual([1, ['A']]);
    next('historyPage').resolve(ok([row('2'), row('1')]));
    await opening;
    await settle();
    // The socket has not joined yet, and the page is already on screen.
    expect(ids()).toEqual(['1', '2']);
    const channel = lastChannel();
    expect(channel.name).toBe('messages:A');
    channel.report!('SUBSCRIBED');
    expect(callsOf('historyPage')).toHaveLength(2);
    // While the catch-up page is away: one row it will hold, one written after it ran.
    channel.emit('messages', 'INSERT', row('3'));
    channel.emit('messages', 'INSERT', row('4'));
    expect(ids()).toEqual(['1', '2']);
    next('historyPage').resolve(ok([row('3'), row('2'), row('1')]));
    await settle();
    expect(ids()).toEqual(['1', '2', '3', '4']);
    channel.emit('messages', 'INSERT', row('4'));
    channel.emit('messages', 'DELETE', { id: '2' });
    expect(ids()).toEqual(['1', '3', '4']);
  });

  it('a renewal keeps the older pages, asks for nothing until joined, then shows what was written meanwhile once', async () => {
    const { feed, lastChannel, callsOf, next, ids, opened } = setUp();
    const at = (n: number) => row(`m${n}`, { created_at: new Date(Date.UTC(2025, 0, 1, 0, n)).toISOString() });
    const newestFirst = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => at(to - i));
    const opening = feed.open('A');
    next('historyPage').resolve(ok(newestFirst(10, 59)));
    await opening;
    lastChannel().report!('SUBSCRIBED');
    next('historyPage').resolve(ok(newestFirst(10, 59)));
    await settle();
    const older = feed.loadOlder({ scrollTop: 0, scrollHeight: 100 } as HTMLElement);
    next('historyPage').resolve(ok(newestFirst(5, 9)));
    await older;
    const old = lastChannel();

    feed.renew();
    await settle();
    expect([old.removed, callsOf('historyPage').length, opened]).toEqual([true, 3, ['A']]);
    old.emit('messages', 'INSERT', at(60));
    const renewed = lastChannel();
    renewed.report!('SUBSCRIBED');
    renewed.emit('messages', 'INSERT', at(61));
    next('historyPage').resolve(ok(newestFirst(11, 60)));
    await settle();
    expect(ids()).toEqual(Array.from({ length: 57 }, (_, i) => `m${i + 5}`));
  });

  it('a failed history keeps what a reopen of the same channel showed', async () => {
    const { feed, next, ids } = setUp();
    const first = feed.open('A');
    next('historyPage').resolve(ok([row('1')]));
    await first;
    const reopen = feed.open('A');
    next('historyPage').resolve(refused('down'));
    await reopen;
    await settle();
    expect(ids()).toEqual(['1']);
  });

  it('follows the selection: a new id opens, the same id does nothing, none empties', async () => {
    const { feed, channels } = setUp();
    feed.follow('A');
    await settle();
    feed.follow('A');
    await settle();
    expect(channels.map((c) => c.name)).toEqual(['messages:A']);
    feed.follow(null);
    await settle();
    expect([feed.channelId, channels[0]!.removed]).toEqual([null, true]);
  });

  it('keeps the draft across channels, resets the open channel’s edit and picker', async () => {
    const { view, feed } = setUp();
    const file = new File(['x'], 'nota.txt');
    view.composer.text = 'meio escrito';
    view.composer.acceptFile(file);
    view.actions.startEdit(row('1'));
    view.actions.togglePicker('1');
    feed.follow('B');
    feed.follow(null);
    await settle();
    expect([view.composer.text, view.composer.attachment.file]).toEqual(['meio escrito', file]);
    expect([view.actions.editingId, view.actions.pickerMessageId]).toEqual([null, null]);
  });
});

describe('connection status', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('ignores reports of a channel already left, reconnects 3000 ms after a loss', async () => {
    const { feed, channels, lastChannel } = setUp();
    await feed.open('A');
    const left = lastChannel();
    await feed.open('B');
    const current = lastChannel();
    expect(left.removed).toBe(true);
    left.report!('CLOSED');
    expect(feed.syncNote).toBe('');

    current.report!('CHANNEL_ERROR');
    expect(feed.syncNote).toBe(RECONNECTING_TEXT);
    await vi.advanceTimersByTimeAsync(2999);
    expect(channels).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(channels).toHaveLength(3);
    expect(lastChannel().name).toBe('messages:B');
    lastChannel().report!('SUBSCRIBED');
    expect(feed.syncNote).toBe('');
  });

  it('does not reconnect a channel that was cleared meanwhile', async () => {
    const { feed, channels, lastChannel } = setUp();
    await feed.open('A');
    lastChannel().report!('TIMED_OUT');
    feed.clear();
    await vi.advanceTimersByTimeAsync(5000);
    expect(channels).toHaveLength(1);
  });
});

describe('sending', () => {
  it('keeps what was typed while the previous message was on its way', async () => {
    const { view, feed, next } = setUp({ historyPage: ok([]) });
    await feed.open('A');
    view.composer.text = 'primeira';
    const sending = view.composer.send();
    await settle();
    view.composer.text = 'segunda';
    next('insert').resolve(ok(null));
    await sending;
    expect(view.composer.text).toBe('segunda');

    const again = view.composer.send();
    await settle();
    next('insert').resolve(ok(null));
    await again;
    expect(view.composer.text).toBe('');
  });

  it.each([
    ['the insert is refused', 'insert', ok({ url: 'https://b/nota.txt', type: 'text/plain' }), refused('new row violates row-level security policy'), 'new row violates row-level security policy'],
    ['the upload fails', 'upload', refused('Payload too large'), null, 'Payload too large'],
  ] as const)('when %s, the text and the file stay and the error shows', async (_case, _step, uploaded, inserted, shown) => {
    const { view, feed, next, callsOf } = setUp({ historyPage: ok([]) });
    await feed.open('A');
    const file = new File(['x'], 'nota.txt', { type: 'text/plain' });
    view.composer.text = 'segue a nota';
    view.composer.acceptFile(file);
    const sending = view.composer.send();
    await settle();
    next('upload').resolve(uploaded);
    await settle();
    if (inserted) next('insert').resolve(inserted);
    await sending;
    expect([view.composer.text, view.composer.attachment.file, view.composer.sendError]).toEqual(['segue a nota', file, shown]);
    expect(callsOf('insert')).toHaveLength(inserted ? 1 : 0);
  });

  it('sends once while a send is under way, showing progress, and clears the draft only on success', async () => {
    const { view, feed, next, callsOf } = setUp({ historyPage: ok([]) });
    await feed.open('A');
    const file = new File(['x'], 'grande.bin');
    view.composer.acceptFile(file);
    const sending = view.composer.send();
    await view.composer.send();
    await view.composer.send();
    expect([callsOf('upload').length, view.composer.sending, view.composer.uploadProgress]).toEqual([1, true, 0]);
    const upload = next('upload');
    (upload.args[2] as (fraction: number) => void)(0.5);
    expect(view.composer.uploadProgress).toBe(0.5);
    upload.resolve(ok({ url: 'https://b/grande.bin', type: 'application/octet-stream' }));
    await settle();
    expect(callsOf('insert').map((c) => c.args[2])).toEqual([
      { content: '', attachment_url: 'https://b/grande.bin', attachment_name: 'grande.bin', attachment_type: 'application/octet-stream' },
    ]);
    next('insert').resolve(ok(null));
    await sending;
    expect([view.composer.sending, view.composer.uploadProgress, view.composer.attachment.file, view.composer.sendError]).toEqual([false, null, null, '']);
  });
});

describe('reactions', () => {
  it.each([
    ['adding', [], 'addReaction', []],
    ['removing', [{ message_id: '1', profile_id: 'me', emoji: '🔥' }], 'removeReaction', [{ message_id: '1', profile_id: 'me', emoji: '🔥' }]],
  ] as const)('a refused %s is undone', async (_case, held, method, after) => {
    const { feed, lastChannel, next } = setUp({ historyPage: ok([row('1')]) });
    await feed.open('A');
    await settle();
    lastChannel().emit('message_reactions', 'INSERT', { message_id: '1', profile_id: 'bia', emoji: '👍' });
    for (const r of held) lastChannel().emit('message_reactions', 'INSERT', r);
    const toggling = feed.toggleReaction('1', '🔥');
    expect(feed.reactions).not.toEqual([{ message_id: '1', profile_id: 'bia', emoji: '👍' }, ...after]);
    next(method).resolve(refused('permission denied'));
    await toggling;
    expect(feed.reactions).toEqual([{ message_id: '1', profile_id: 'bia', emoji: '👍' }, ...after]);
  });
});
