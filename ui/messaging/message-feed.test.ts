// The feed's ordering rules against a scripted backend: the gap between subscribing and the
// history page, status reports of channels already left, and the reconnect.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeMessageBackend, ok, refused, row, settle } from './fake-message-backend';
import { RECONNECTING_TEXT } from './message-feed.svelte';
import { MessageView } from './message-view.svelte';

function setUp() {
  const fake = fakeMessageBackend({ reactionsOf: ok([]) });
  const view = new MessageView(fake.backend, { me: () => 'me' });
  const ids = () => view.feed.messages.map((m) => m.id);
  return { ...fake, view, feed: view.feed, ids };
}

describe('opening a channel', () => {
  it('subscribes before asking for history and keeps a message written in between, once', async () => {
    const { feed, lastChannel, callsOf, next, ids } = setUp();
    await feed.open('A');
    const channel = lastChannel();
    expect(channel.name).toBe('messages:A');
    expect(callsOf('historyPage')).toHaveLength(0);
    channel.report!('SUBSCRIBED');
    await settle();
    // While the page is away: one row the page will hold, one written after the query ran.
    channel.emit('messages', 'INSERT', row('3'));
    channel.emit('messages', 'INSERT', row('4'));
    next('historyPage').resolve(ok([row('3'), row('2'), row('1')]));
    await settle();
    expect(ids()).toEqual(['1', '2', '3', '4']);
    channel.emit('messages', 'INSERT', row('4'));
    channel.emit('messages', 'DELETE', { id: '2' });
    expect(ids()).toEqual(['1', '3', '4']);
  });

  it('a failed history keeps what a reopen of the same channel showed', async () => {
    const { feed, lastChannel, next, ids } = setUp();
    await feed.open('A');
    lastChannel().report!('SUBSCRIBED');
    await settle();
    next('historyPage').resolve(ok([row('1')]));
    await settle();
    await feed.open('A');
    lastChannel().report!('SUBSCRIBED');
    await settle();
    next('historyPage').resolve(refused('down'));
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
    const { view, feed, next } = setUp();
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
});
