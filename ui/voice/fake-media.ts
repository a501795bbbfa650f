// Fake media, connections and channels for the voice logic's unit tests.
import { vi } from 'vitest';
import type { VoiceSignalEvent } from '../backend/realtime-payloads';
import type { AudioElementLike, PeerConnectionLike, SenderLike, TransceiverLike } from './peer-connection';
import type { ChannelStatus, PresenceState, VoiceChannel, VoicePresence } from './voice-types';

/** Any voice signal, as the tests read what was sent. */
type SignalPayload = { from: string; to: string; sdp?: RTCSessionDescriptionInit; candidate?: RTCIceCandidateInit };

export class FakeTrack {
  enabled = true;
  stopped = false;
  private ended: (() => void)[] = [];
  constructor(readonly kind: 'audio' | 'video' = 'audio') {}
  stop(): void {
    this.stopped = true;
  }
  addEventListener(_event: 'ended', listener: () => void): void {
    this.ended.push(listener);
  }
  end(): void {
    for (const listener of this.ended) listener();
  }
}

export function fakeStream(...tracks: FakeTrack[]): MediaStream {
  const all = tracks.length ? tracks : [new FakeTrack('audio')];
  return {
    getTracks: () => all,
    getAudioTracks: () => all.filter((t) => t.kind === 'audio'),
    getVideoTracks: () => all.filter((t) => t.kind === 'video'),
  } as unknown as MediaStream;
}

export const tracksOf = (stream: MediaStream | null) => (stream?.getTracks() ?? []) as unknown as FakeTrack[];

class FakeSender implements SenderLike {
  constructor(public track: MediaStreamTrack | null) {}
  replaceTrack = vi.fn(async (track: MediaStreamTrack | null) => {
    this.track = track;
  });
}

class FakeTransceiver implements TransceiverLike {
  stopped = false;
  constructor(
    readonly sender: FakeSender,
    public mid: string | null,
    public direction: RTCRtpTransceiverDirection,
  ) {}
  readonly receiver = { track: { kind: 'video' } };
  stop(): void {
    this.stopped = true;
  }
}

/** Follows the signalling state machine far enough for perfect negotiation; `failing` makes a method reject. */
export class FakeConnection implements PeerConnectionLike {
  signalingState: RTCSignalingState = 'stable';
  connectionState: RTCPeerConnectionState = 'new';
  remoteDescription: RTCSessionDescriptionInit | null = null;
  localDescription: RTCSessionDescriptionInit | null = null;
  onicecandidate: PeerConnectionLike['onicecandidate'] = null;
  ontrack: PeerConnectionLike['ontrack'] = null;
  onnegotiationneeded: PeerConnectionLike['onnegotiationneeded'] = null;
  onconnectionstatechange: PeerConnectionLike['onconnectionstatechange'] = null;
  readonly senders: FakeSender[] = [];
  readonly transceivers: FakeTransceiver[] = [];
  readonly added: RTCIceCandidateInit[] = [];
  readonly steps: string[] = [];
  readonly failing = new Set<string>();
  closed = false;

  constructor(readonly config: RTCConfiguration) {}

  private step(name: string): void {
    this.steps.push(name);
    if (this.failing.has(name)) throw new Error(`${name} failed`);
  }
  addTrack(track: MediaStreamTrack): unknown {
    const sender = new FakeSender(track);
    this.senders.push(sender);
    return sender;
  }
  addTransceiver(): TransceiverLike {
    const sender = new FakeSender(null);
    this.senders.push(sender);
    const transceiver = new FakeTransceiver(sender, null, 'sendrecv');
    this.transceivers.push(transceiver);
    return transceiver;
  }
  getTransceivers(): TransceiverLike[] {
    return this.transceivers;
  }
  getSenders(): SenderLike[] {
    return this.senders;
  }
  async createOffer(): Promise<RTCSessionDescriptionInit> {
    this.step('createOffer');
    return { type: 'offer', sdp: 'offer-sdp' };
  }
  async createAnswer(): Promise<RTCSessionDescriptionInit> {
    this.step('createAnswer');
    return { type: 'answer', sdp: 'answer-sdp' };
  }
  async setLocalDescription(description: RTCSessionDescriptionInit): Promise<void> {
    this.step(`setLocal:${description.type}`);
    if (description.type === 'rollback') {
      // As the engine does: there is nothing to roll back in "stable".
      if (this.signalingState === 'stable') throw Object.assign(new Error('rollback in stable'), { name: 'InvalidStateError' });
      this.localDescription = null;
      this.signalingState = 'stable';
      return;
    }
    this.localDescription = description;
    if (description.type === 'offer') for (const t of this.transceivers) t.mid ??= String(this.transceivers.indexOf(t));
    this.signalingState = description.type === 'offer' ? 'have-local-offer' : 'stable';
  }
  async setRemoteDescription(description: RTCSessionDescriptionInit): Promise<void> {
    this.step(`setRemote:${description.type}`);
    this.remoteDescription = description;
    // Like a browser, a remote offer never reuses a transceiver the page added itself.
    if (description.type === 'offer' && !this.transceivers.some((t) => t.mid !== null)) {
      const sender = new FakeSender(null);
      this.senders.push(sender);
      this.transceivers.push(new FakeTransceiver(sender, 'remote-video', 'recvonly'));
    }
    this.signalingState = description.type === 'offer' ? 'have-remote-offer' : 'stable';
  }
  async addIceCandidate(candidate: RTCIceCandidateInit): Promise<void> {
    this.step(`candidate:${candidate.candidate}`);
    this.added.push(candidate);
  }
  close(): void {
    this.closed = true;
  }
  /** Reports a new connection state as the browser would. */
  reach(state: RTCPeerConnectionState): void {
    this.connectionState = state;
    this.onconnectionstatechange?.();
  }
}

export class FakeAudioElement implements AudioElementLike {
  srcObject: MediaStream | null = null;
  muted = false;
  removed = false;
  play = vi.fn(async () => {});
  remove(): void {
    this.removed = true;
  }
}

/** A voice channel whose presence, statuses and broadcasts the test drives. */
export class FakeVoiceChannel implements VoiceChannel {
  presence: PresenceState = {};
  status: ((status: ChannelStatus) => void) | null = null;
  readonly presenceHandlers = new Map<string, (left: readonly Partial<VoicePresence>[]) => void>();
  readonly broadcastHandlers = new Map<string, (payload: never) => void>();
  readonly tracked: VoicePresence[] = [];
  readonly sent: { event: VoiceSignalEvent; payload: SignalPayload }[] = [];
  readonly steps: string[] = [];

  constructor(readonly name: string) {}
  onPresence(event: 'sync' | 'join' | 'leave', handler: (left: readonly Partial<VoicePresence>[]) => void): void {
    this.presenceHandlers.set(event, handler);
  }
  onBroadcast(event: VoiceSignalEvent, handler: (payload: never) => void): void {
    this.broadcastHandlers.set(event, handler);
  }
  presenceState(): PresenceState {
    return this.presence;
  }
  subscribe(onStatus: (status: ChannelStatus) => void): void {
    this.steps.push('subscribe');
    this.status = onStatus;
  }
  async track(payload: VoicePresence): Promise<unknown> {
    this.tracked.push(payload);
    return 'ok';
  }
  /** While set, untrack waits for it (a socket that is down). */
  leaving: Promise<void> | null = null;
  /** Makes untrack hang until the returned function is called. */
  holdLeave(): () => void {
    let release!: () => void;
    this.leaving = new Promise((resolve) => (release = resolve));
    return release;
  }
  async untrack(): Promise<unknown> {
    this.steps.push('untrack');
    await this.leaving;
    return 'ok';
  }
  async unsubscribe(): Promise<unknown> {
    this.steps.push('unsubscribe');
    return 'ok';
  }
  async send(event: VoiceSignalEvent, payload: SignalPayload): Promise<unknown> {
    this.sent.push({ event, payload });
    return 'ok';
  }
  /** Presence of these users (newest entry per key) followed by a sync event. */
  sync(...people: Partial<VoicePresence>[]): void {
    this.presence = Object.fromEntries(people.map((p) => [p.user_id ?? '', [p]]));
    this.presenceHandlers.get('sync')?.([]);
  }
}

/** Lets every queued promise continuation run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}
