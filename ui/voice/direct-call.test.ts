import { describe, expect, it, vi } from 'vitest';
import type { CallSignalEvent, ConversationSignals } from '../messaging/call-link';
import { DirectCall } from './direct-call.svelte';
import { FakeAudioElement, FakeConnection, FakeTrack, fakeStream, settle, tracksOf } from './fake-media';

const offer = { type: 'offer' as const, sdp: 'remote-offer' };
const answer = { type: 'answer' as const, sdp: 'remote-answer' };
const candidate = (n: number) => ({ candidate: `c${n}`, sdpMid: '0' });

/** A call of "me" in the open conversation with "ana"; the microphone answers when `grant`/`refuse` is called. */
function callWorld({ capture = true, failing = '' } = {}) {
  const sent: { event: CallSignalEvent; fields: Record<string, unknown> }[] = [];
  const connections: FakeConnection[] = [];
  const elements: FakeAudioElement[] = [];
  const captures: { resolve(s: MediaStream): void; reject(e: unknown): void }[] = [];
  let peer: string | null = 'ana';
  const signals: ConversationSignals = {
    peerId: () => peer,
    ready: () => true,
    send: (event, fields) => void sent.push({ event, fields }),
  };
  const call = new DirectCall({
    ownId: () => 'me',
    captureAudio: capture
      ? vi.fn(() => new Promise<MediaStream>((resolve, reject) => captures.push({ resolve, reject })))
      : null,
    refreshRelay: async () => {},
    iceServers: () => [{ urls: 'stun:s' }],
    createConnection: (config) => {
      const pc = new FakeConnection(config);
      if (failing) pc.failing.add(failing);
      connections.push(pc);
      return pc;
    },
    createAudioElement: () => {
      const element = new FakeAudioElement();
      elements.push(element);
      return element;
    },
  });
  call.signals = signals;
  const world = {
    call,
    sent,
    connections,
    elements,
    events: () => sent.map((s) => s.event),
    pc: () => connections.at(-1)!,
    from: (from: string, event: CallSignalEvent, extra: Record<string, unknown> = {}) => call.receive(event, { from, ...extra }),
    ana: (event: CallSignalEvent, extra: Record<string, unknown> = {}) => world.from('ana', event, extra),
    openPeer: (id: string | null) => (peer = id),
    async grant(stream = fakeStream()) {
      await settle();
      captures.shift()!.resolve(stream);
      await settle();
      return stream;
    },
    async refuse() {
      await settle();
      captures.shift()!.reject(new DOMException('no', 'NotAllowedError'));
      await settle();
    },
  };
  return world;
}

async function calling() {
  const w = callWorld();
  const placing = w.call.placeCall();
  const stream = await w.grant();
  await placing;
  return { ...w, stream };
}

async function ringing(...candidates: number[]) {
  return ringingWith(callWorld(), ...candidates);
}

async function ringingWith(w: ReturnType<typeof callWorld>, ...candidates: number[]) {
  w.ana('dm-call-offer', { sdp: offer });
  for (const n of candidates) w.ana('dm-call-candidate', { candidate: candidate(n) });
  await settle();
  return w;
}

async function answered(...candidates: number[]) {
  const w = await ringing(...candidates);
  const answering = w.call.answer();
  const stream = await w.grant();
  await answering;
  return { ...w, stream };
}

describe('placing a call', () => {
  it('captures plain default audio, sends the offer and connects once the answer is applied', async () => {
    const w = await calling();
    expect(w.call.state).toBe('calling');
    expect(w.pc().config).toEqual({ iceServers: [{ urls: 'stun:s' }], bundlePolicy: 'max-bundle', rtcpMuxPolicy: 'require' });
    expect(w.pc().senders.map((s) => s.track)).toEqual(tracksOf(w.stream));
    expect(w.sent).toEqual([{ event: 'dm-call-offer', fields: { sdp: { type: 'offer', sdp: 'offer-sdp' } } }]);

    w.ana('dm-call-candidate', { candidate: candidate(1) });
    w.ana('dm-call-answer', { sdp: answer });
    await settle();
    expect(w.pc().steps.slice(-2)).toEqual(['setRemote:answer', 'candidate:c1']);
    expect(w.call.state).toBe('connecting');
    w.pc().reach('connected');
    expect(w.call.state).toBe('connected');
  });

  it.each([
    ['refused', false, 'Não conseguimos acessar seu microfone.'],
    ['impossible', true, 'Este ambiente não permite captura de áudio.'],
  ])('a microphone that is %s keeps the call idle with the text as its note', async (_, noCapture, text) => {
    const w = callWorld({ capture: !noCapture });
    const placing = w.call.placeCall();
    if (!noCapture) await w.refuse();
    await placing;
    expect([w.call.state, w.call.idleNote, w.sent.length, w.connections.length]).toEqual(['idle', text, 0, 0]);
    w.openPeer('bia');
    expect(w.call.idleNote).toBe('');
    w.openPeer('ana');
    w.ana('dm-call-offer', { sdp: offer });
    expect([w.call.state, w.call.errorText]).toEqual(['ringing', '']);
  });

  it('a failing offer sets its text and hangs up', async () => {
    const w = callWorld({ failing: 'createOffer' });
    const placing = w.call.placeCall();
    const stream = await w.grant();
    await placing;
    expect([w.call.state, w.call.errorText]).toEqual(['idle', 'Não deu pra iniciar a chamada.']);
    expect(w.events()).toEqual(['dm-call-hangup']);
    expect(w.pc().closed).toBe(true);
    expect(tracksOf(stream).every((t) => t.stopped)).toBe(true);
  });

  it('the conversation changing while the microphone is asked for stops the placement', async () => {
    const w = callWorld();
    const placing = w.call.placeCall();
    await settle();
    w.call.end();
    const stream = await w.grant();
    await placing;
    expect([w.call.state, w.connections.length, w.sent.length]).toEqual(['idle', 0, 0]);
    expect(tracksOf(stream)[0]!.stopped).toBe(true);
  });
});

describe('incoming offers', () => {
  it('are ignored while calling, connecting or connected, and from oneself, others or without sdp', async () => {
    const w = await calling();
    w.ana('dm-call-offer', { sdp: offer });
    expect(w.call.state).toBe('calling');
    const a = await answered();
    a.ana('dm-call-offer', { sdp: { type: 'offer', sdp: 'second' } });
    expect(a.call.state).toBe('connecting');
    a.pc().reach('connected');
    a.ana('dm-call-offer', { sdp: offer });
    expect(a.call.state).toBe('connected');

    const idle = callWorld();
    idle.from('me', 'dm-call-offer', { sdp: offer });
    idle.from('bia', 'dm-call-offer', { sdp: offer });
    idle.ana('dm-call-offer');
    idle.ana('dm-call-offer', { sdp: 'text' });
    idle.call.receive('dm-call-offer', null);
    expect(idle.call.state).toBe('idle');
  });

  it('a second offer while ringing replaces the first', async () => {
    const w = await ringing();
    w.ana('dm-call-offer', { sdp: { type: 'offer', sdp: 'second' } });
    const answering = w.call.answer();
    await w.grant();
    await answering;
    expect(w.pc().remoteDescription).toEqual({ type: 'offer', sdp: 'second' });
  });

  it('candidates that came while ringing are applied in order right after the remote description', async () => {
    const w = await answered(1, 2, 3);
    expect(w.pc().steps).toEqual(['setRemote:offer', 'candidate:c1', 'candidate:c2', 'candidate:c3', 'createAnswer', 'setLocal:answer']);
    expect(w.sent).toEqual([{ event: 'dm-call-answer', fields: { sdp: { type: 'answer', sdp: 'answer-sdp' } } }]);
    expect(w.call.state).toBe('connecting');
    w.ana('dm-call-candidate', { candidate: candidate(4) });
    await settle();
    expect(w.pc().added.map((c) => c.candidate)).toEqual(['c1', 'c2', 'c3', 'c4']);
  });

  it('a refused microphone on answering returns to idle without telling the caller', async () => {
    const w = await ringing();
    const answering = w.call.answer();
    await w.refuse();
    await answering;
    expect([w.call.state, w.call.idleNote, w.sent.length]).toEqual(['idle', 'Não conseguimos acessar seu microfone.', 0]);
  });

  it('a failing answer sets its text and hangs up', async () => {
    const w = await ringingWith(callWorld({ failing: 'setRemote:offer' }));
    const answering = w.call.answer();
    await w.grant();
    await answering;
    expect([w.call.state, w.call.errorText, w.events()]).toEqual(['idle', 'Não deu pra atender a chamada.', ['dm-call-hangup']]);
  });
});

describe('hanging up', () => {
  it('decline sends one hangup and the echo from the caller is not answered again', async () => {
    const w = await ringing();
    w.call.decline();
    expect([w.call.state, w.events()]).toEqual(['idle', ['dm-call-hangup']]);
    w.ana('dm-call-hangup');
    expect(w.events()).toEqual(['dm-call-hangup']);
  });

  it('a received hangup is answered once and releases connection, tracks and element', async () => {
    const w = await calling();
    w.pc().ontrack!({ track: new FakeTrack() as unknown as MediaStreamTrack, streams: [w.stream] });
    w.ana('dm-call-hangup');
    w.ana('dm-call-hangup');
    expect(w.events()).toEqual(['dm-call-offer', 'dm-call-hangup']);
    expect([w.call.state, w.pc().closed, w.pc().onconnectionstatechange]).toEqual(['idle', true, null]);
    expect(tracksOf(w.stream)[0]!.stopped).toBe(true);
    expect([w.elements[0]!.removed, w.elements[0]!.srcObject]).toEqual([true, null]);
  });

  it.each([
    ['connecting', 'failed', 'Não foi possível conectar a chamada.'],
    ['connected', 'failed', 'A chamada caiu.'],
    ['connected', 'closed', 'A chamada caiu.'],
  ] as const)('a connection lost while %s (%s) says so and hangs up', async (reached, lost, text) => {
    const w = await answered();
    if (reached === 'connected') w.pc().reach('connected');
    w.pc().reach(lost);
    expect([w.call.state, w.call.idleNote, w.events().at(-1)]).toEqual(['idle', text, 'dm-call-hangup']);
  });

  it('events of a connection that was replaced are ignored', async () => {
    const w = await answered();
    const old = w.pc();
    const handler = old.onconnectionstatechange!;
    w.call.hangUp();
    handler();
    expect(w.call.errorText).toBe('');
  });
});

it('mute only disables the own track and is cleared by hanging up', async () => {
  const w = await answered();
  w.call.toggleMute();
  expect([w.call.muted, tracksOf(w.stream)[0]!.enabled, w.sent.length]).toEqual([true, false, 1]);
  w.call.hangUp();
  expect(w.call.muted).toBe(false);
});
