// Opening a conversation against scripted backends: the create race, quick switching between
// friends, and the call signals riding on the conversation's channel.
import { describe, expect, it, vi } from 'vitest';
import type { Outcome } from '$lib/backend/outcome';
import type { DirectChannels } from './direct-channels';
import type { DirectPair } from './direct-pair';
import { DirectConversation } from './direct-conversation.svelte';
import { fakeMessageBackend, ok, refused, settle } from './fake-message-backend';
import { DIRECT_MESSAGES } from './message-source';

/** Every find and create waits until the test answers it. */
function scriptedChannels() {
  const pending: { kind: 'find' | 'create'; pair: DirectPair; answer: (o: Outcome<string | null>) => void }[] = [];
  const ask = (kind: 'find' | 'create') => (pair: DirectPair) =>
    new Promise<Outcome<never>>((resolve) => pending.push({ kind, pair, answer: resolve as (o: Outcome<string | null>) => void }));
  const directChannels = { find: ask('find'), create: ask('create') } as DirectChannels;
  const next = (kind: 'find' | 'create') => {
    const at = pending.findIndex((p) => p.kind === kind);
    if (at < 0) throw new Error(`no pending ${kind}`);
    return pending.splice(at, 1)[0]!;
  };
  return { directChannels, next, pending };
}

function setUp(me: string | null = 'm') {
  const fake = fakeMessageBackend({ historyPage: ok([]) }, DIRECT_MESSAGES);
  const scripted = scriptedChannels();
  const shown = vi.fn();
  const conversation = new DirectConversation({
    channels: scripted.directChannels,
    messages: fake.backend,
    me: () => me,
    ensureProfile: () => {},
    showFriends: shown,
  });
  const call = { receive: vi.fn(), end: vi.fn() };
  conversation.call = call;
  return { ...fake, ...scripted, backendNext: fake.next, conversation, call, shown };
}

describe('opening a conversation', () => {
  it('creates the pair in stored order, and finds it again when the peer created it first', async () => {
    const { conversation, next, lastChannel, shown } = setUp('m');
    void conversation.open('c');
    expect([conversation.peer, shown.mock.calls.length]).toEqual(['c', 1]);
    const find = next('find');
    expect(find.pair).toEqual({ user_a: 'c', user_b: 'm' });
    find.answer(ok(null));
    await settle();
    next('create').answer(refused('duplicate key value violates unique constraint'));
    await settle();
    next('find').answer(ok('d1'));
    await settle();
    expect(conversation.channelId).toBe('d1');
    expect(lastChannel().name).toBe('dm:d1');
  });

  it('leaves no channel when creating and finding again both fail', async () => {
    const { conversation, next, channels } = setUp();
    void conversation.open('b');
    next('find').answer(ok(null));
    await settle();
    next('create').answer(refused('no'));
    await settle();
    next('find').answer(refused('no'));
    await settle();
    expect([conversation.peer, conversation.channelId, conversation.ready(), channels.length]).toEqual(['b', null, false, 0]);
  });

  it('keeps only the last friend chosen while an earlier find is still away', async () => {
    const { conversation, next, channels } = setUp();
    void conversation.open('b');
    void conversation.open('c');
    next('find').answer(ok('dB'));
    next('find').answer(ok('dC'));
    await settle();
    expect([conversation.peer, conversation.channelId, channels.map((c) => c.name)]).toEqual(['c', 'dC', ['dm:dC']]);
  });

  it('ends a running call on every open, the same peer again included, and on close', async () => {
    const { conversation, next, call, channels } = setUp();
    void conversation.open('b');
    next('find').answer(ok('d1'));
    await settle();
    void conversation.open('b');
    expect([call.end.mock.calls.length, conversation.channelId]).toEqual([2, null]);
    next('find').answer(ok('d1'));
    await settle();
    expect(channels.map((c) => [c.name, c.removed])).toEqual([
      ['dm:d1', true],
      ['dm:d1', false],
    ]);
    conversation.close();
    expect([call.end.mock.calls.length, conversation.peer, conversation.channelId, channels[1]!.removed]).toEqual([3, null, null, true]);
  });

  it('does nothing without a signed-in user', () => {
    const { conversation, pending, call } = setUp(null);
    void conversation.open('b');
    expect([conversation.peer, pending.length, call.end.mock.calls.length]).toEqual([null, 0, 0]);
  });
});

describe('drafts', () => {
  async function openedWith(conversation: DirectConversation, next: ReturnType<typeof scriptedChannels>['next'], peer: string) {
    void conversation.open(peer);
    next('find').answer(ok(`d-${peer}`));
    await settle();
  }

  it("keeps each peer's text and file with that peer, across a close, until sign-out", async () => {
    const { conversation, next } = setUp();
    const composer = conversation.view.composer;
    const file = new File(['x'], 'nota.txt', { type: 'text/plain' });
    await openedWith(conversation, next, 'a');
    composer.text = 'para a Ana';
    composer.acceptFile(file);
    await openedWith(conversation, next, 'b');
    expect([composer.text, composer.attachment.file]).toEqual(['', null]);
    composer.text = 'para o Bruno';
    conversation.close();
    await openedWith(conversation, next, 'a');
    expect([composer.text, composer.attachment.file]).toEqual(['para a Ana', file]);
    await openedWith(conversation, next, 'b');
    expect(composer.text).toBe('para o Bruno');
    conversation.destroy();
    await openedWith(conversation, next, 'a');
    expect([composer.text, composer.attachment.file]).toEqual(['', null]);
  });

  it.each([
    ['taken', ok({}), ''],
    ['refused', refused('sem rede'), 'enviada'],
  ])("a message to A %s after switching to B touches only A's draft", async (_, answer, aLeft) => {
    const { conversation, next, backendNext } = setUp();
    const composer = conversation.view.composer;
    await openedWith(conversation, next, 'a');
    composer.text = 'enviada';
    const sent = composer.send();
    await openedWith(conversation, next, 'b');
    composer.text = 'enviada';
    backendNext('insert').resolve(answer);
    await sent;
    // B's identical text is B's own draft, not the message that went to A.
    expect([composer.text, composer.sendError]).toEqual(['enviada', '']);
    await openedWith(conversation, next, 'a');
    expect(composer.text).toBe(aLeft);
  });
});

describe('call signals', () => {
  async function opened() {
    const s = setUp('m');
    void s.conversation.open('b');
    s.next('find').answer(ok('d1'));
    await settle();
    return s;
  }

  it('binds the four signal events after the message changes and hands payloads to the call while current', async () => {
    const { lastChannel, call, conversation } = await opened();
    const channel = lastChannel();
    expect(channel.handlers.map((h) => h.filter.event)).toEqual(['INSERT', 'UPDATE', 'DELETE', 'dm-call-offer', 'dm-call-answer', 'dm-call-candidate', 'dm-call-hangup']);
    const offer = channel.handlers.find((h) => h.filter.event === 'dm-call-offer')!;
    offer.handler({ type: 'broadcast', event: 'dm-call-offer', payload: { from: 'b', sdp: 'x' } });
    expect(call.receive).toHaveBeenCalledWith('dm-call-offer', { from: 'b', sdp: 'x' });
    conversation.close();
    offer.handler({ type: 'broadcast', event: 'dm-call-offer', payload: { from: 'b', sdp: 'y' } });
    expect(call.receive).toHaveBeenCalledTimes(1);
  });

  it('sends with `from` first and lets a given field of that name win; nothing without a channel', async () => {
    const { conversation, lastChannel } = await opened();
    conversation.send('dm-call-hangup', {});
    conversation.send('dm-call-offer', { sdp: 's', from: 'forged' });
    // Not joined yet: the HTTP endpoint carries them.
    expect(lastChannel().sent).toEqual([
      { event: 'dm-call-hangup', payload: { from: 'm' } },
      { event: 'dm-call-offer', payload: { from: 'forged', sdp: 's' } },
    ]);
    expect(Object.keys(lastChannel().sent[1]!.payload as object)).toEqual(['from', 'sdp']);
    conversation.close();
    conversation.send('dm-call-hangup', {});
    expect(lastChannel().sent).toHaveLength(2);
  });

  it('a signal sent right after reopening the same friend goes out once the new channel exists', async () => {
    const s = await opened();
    const first = s.lastChannel();
    // The reopened channel is made only once the old one of that name has left.
    let left!: () => void;
    const oldGone = new Promise<void>((resolve) => (left = resolve));
    const open = s.backend.openChannel;
    s.backend.openChannel = (name) => {
      const handle = open(name);
      return { opened: oldGone.then(() => handle.opened), leave: handle.leave };
    };
    void s.conversation.open('b');
    s.next('find').answer(ok('d1'));
    await settle();
    s.conversation.send('dm-call-offer', { sdp: 's' });
    expect(first.sent).toEqual([]);
    left();
    await settle();
    expect(s.lastChannel()).not.toBe(first);
    expect(s.lastChannel().sent).toEqual([{ event: 'dm-call-offer', payload: { from: 'm', sdp: 's' } }]);
  });

  it('still sends while a reload waits for the lost channel to leave', async () => {
    vi.useFakeTimers();
    try {
      const { conversation, lastChannel, channels } = await opened();
      const lost = lastChannel();
      lost.report!('CHANNEL_ERROR');
      vi.advanceTimersByTime(3000);
      // The reload has let go of the lost channel; the next one is not bound yet.
      expect(lost.removed).toBe(true);
      conversation.send('dm-call-candidate', { candidate: 'c' });
      expect(lost.sent).toEqual([{ event: 'dm-call-candidate', payload: { from: 'm', candidate: 'c' } }]);
      await settle();
      conversation.send('dm-call-hangup', {});
      expect([lost.sent.length, channels[1]!.sent]).toEqual([1, [{ event: 'dm-call-hangup', payload: { from: 'm' } }]]);
    } finally {
      vi.useRealTimers();
    }
  });
});
