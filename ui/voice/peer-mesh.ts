// One WebRTC connection per other participant (a full mesh), negotiated over the voice channel's
// broadcasts. Of each pair the smaller user id makes the first offer; later offer collisions are
// settled by `polite` (the greater id rolls back).
import type { AnalyserPair, LevelSource, SignalEvent, SignalPayload } from './voice-types';
import type { VoiceState } from './voice-state.svelte';
import { WaitingSignals } from './waiting-signals';

export const MAX_REPAIRS = 2;
export const RENEGOTIATION_FAILED_TEXT =
  'A tela ou o áudio podem ter ficado dessincronizados — se algo parecer errado, saia e entre de novo na chamada.';

export interface SenderLike {
  readonly track: MediaStreamTrack | null;
  replaceTrack(track: MediaStreamTrack | null): Promise<void>;
}

export interface TransceiverLike {
  readonly sender: SenderLike;
  readonly receiver: { readonly track: { readonly kind: string } };
  readonly mid: string | null;
  direction: RTCRtpTransceiverDirection;
  stop(): void;
}

/** The part of RTCPeerConnection the mesh uses (fakes implement it in tests). */
export interface PeerConnectionLike {
  readonly signalingState: RTCSignalingState;
  readonly connectionState: RTCPeerConnectionState;
  readonly remoteDescription: RTCSessionDescriptionInit | null;
  readonly localDescription: RTCSessionDescriptionInit | null;
  onicecandidate: ((event: { candidate: { toJSON(): RTCIceCandidateInit; candidate: string } | null }) => void) | null;
  ontrack: ((event: { track: MediaStreamTrack; streams: readonly MediaStream[] }) => void) | null;
  onnegotiationneeded: (() => void) | null;
  onconnectionstatechange: (() => void) | null;
  addTrack(track: MediaStreamTrack, stream: MediaStream): unknown;
  addTransceiver(kind: 'video', init: { direction: RTCRtpTransceiverDirection }): TransceiverLike;
  getTransceivers(): TransceiverLike[];
  getSenders(): SenderLike[];
  createOffer(): Promise<RTCSessionDescriptionInit>;
  createAnswer(): Promise<RTCSessionDescriptionInit>;
  setLocalDescription(description: RTCSessionDescriptionInit): Promise<void>;
  setRemoteDescription(description: RTCSessionDescriptionInit): Promise<void>;
  addIceCandidate(candidate: RTCIceCandidateInit): Promise<void>;
  close(): void;
}

export interface AudioElementLike {
  srcObject: MediaStream | null;
  muted: boolean;
  play(): Promise<void>;
  remove(): void;
}

export interface PeerRecord {
  pc: PeerConnectionLike;
  audio: AudioElementLike | null;
  source: AnalyserPair['source'] | null;
  analyser: LevelSource | null;
  pending: RTCIceCandidateInit[];
  ready: boolean;
  makingOffer: boolean;
  polite: boolean;
  shareSender: SenderLike | null;
}

export interface MeshDeps {
  state: VoiceState;
  ownId(): string | null;
  hasChannel(): boolean;
  iceServers(): RTCIceServer[];
  deafened(): boolean;
  send(event: SignalEvent, to: string, extra: Omit<SignalPayload, 'from' | 'to'>): void;
  createConnection(config: RTCConfiguration): PeerConnectionLike;
  createAudioElement(userId: string): AudioElementLike;
  applyOutputDevice(element: AudioElementLike): void;
  analyserFor(stream: MediaStream): AnalyserPair | null;
  /** A stream holding just this track. */
  streamOf(track: MediaStreamTrack): MediaStream;
  /** The speaking list lost this user (the detector's key must follow). */
  forgetSpeaker(userId: string): void;
  log(message: string, ...details: unknown[]): void;
}

export function connectionOptions(iceServers: RTCIceServer[]): RTCConfiguration {
  return { iceServers, bundlePolicy: 'max-bundle', rtcpMuxPolicy: 'require' };
}

export class PeerMesh {
  readonly peers = new Map<string, PeerRecord>();
  private readonly failures = new Map<string, number>();
  // Only a participant of the channel gets a connection; an offer that arrives before its
  // sender's presence waits for it.
  private readonly waiting = new WaitingSignals();

  constructor(private readonly deps: MeshDeps) {}

  failureCount(userId: string): number {
    return this.failures.get(userId) ?? 0;
  }

  create(userId: string): PeerRecord {
    const { deps } = this;
    const own = deps.ownId() ?? '';
    const pc = deps.createConnection(connectionOptions(deps.iceServers()));
    const record: PeerRecord = {
      pc,
      audio: null,
      source: null,
      analyser: null,
      pending: [],
      ready: false,
      makingOffer: false,
      polite: own > userId,
      shareSender: null,
    };
    this.peers.set(userId, record);
    const microphone = deps.state.microphone;
    if (microphone) for (const track of microphone.getTracks()) pc.addTrack(track, microphone);
    // The video transceiver exists from the start, so a screen share needs no renegotiation.
    record.shareSender = pc.addTransceiver('video', { direction: 'sendrecv' }).sender;
    const screenTrack = deps.state.localScreen?.getVideoTracks()[0];
    if (screenTrack) record.shareSender.replaceTrack(screenTrack).catch(() => {});

    pc.onicecandidate = (event) => {
      if (event.candidate && event.candidate.candidate) deps.send('webrtc-ice-candidate', userId, { candidate: event.candidate.toJSON() });
    };
    pc.ontrack = (event) => {
      const stream = event.streams[0];
      // The video transceiver is added without a stream, so its remote track arrives without one.
      if (event.track.kind === 'video') this.remoteVideo(userId, event.track, stream ?? deps.streamOf(event.track));
      else this.remoteAudio(userId, record, stream);
    };
    pc.onnegotiationneeded = () => {
      if (record.ready) void this.renegotiate(userId, record);
    };
    pc.onconnectionstatechange = () => {
      const state = pc.connectionState;
      deps.state.setConnecting(userId, state === 'new' || state === 'connecting');
      if (state === 'connected') record.ready = true;
      if (state === 'failed') {
        const count = this.failureCount(userId) + 1;
        this.failures.set(userId, count);
        this.remove(userId);
        if (count <= MAX_REPAIRS) this.reconcile();
      }
    };
    deps.state.setConnecting(userId, true);
    return record;
  }

  reconcile(): void {
    const { deps } = this;
    const own = deps.ownId();
    if (!deps.hasChannel() || !deps.state.microphone || !own) return;
    const others = deps.state.participants.map((p) => p.user_id).filter((id) => id !== own);
    // Signals of someone whose presence had not arrived yet count now that it has.
    for (const id of others) this.replayWaiting(id);
    for (const id of others) {
      if (this.peers.has(id)) continue;
      const record = this.create(id);
      if (own < id) void this.sendInitialOffer(id, record);
    }
    const wanted = new Set(others);
    for (const id of [...this.peers.keys()]) if (!wanted.has(id)) this.remove(id);
  }

  async sendInitialOffer(userId: string, record: PeerRecord): Promise<void> {
    try {
      const offer = await record.pc.createOffer();
      await record.pc.setLocalDescription(offer);
      this.deps.send('webrtc-offer', userId, { sdp: record.pc.localDescription ?? offer });
    } catch {
      this.remove(userId);
    }
  }

  async renegotiate(userId: string, record: PeerRecord): Promise<void> {
    if (record.makingOffer || record.pc.signalingState !== 'stable') return;
    record.makingOffer = true;
    try {
      const offer = await record.pc.createOffer();
      if (record.pc.signalingState !== 'stable') return;
      await record.pc.setLocalDescription(offer);
      this.deps.send('webrtc-offer', userId, { sdp: record.pc.localDescription ?? offer });
    } catch (error) {
      this.deps.log('[voz] renegociação falhou', userId, error);
      this.deps.state.errorText = RENEGOTIATION_FAILED_TEXT;
    } finally {
      record.makingOffer = false;
    }
  }

  private addressed(payload: SignalPayload | null | undefined): payload is SignalPayload & { from: string } {
    return !!payload && !!payload.from && payload.to === this.deps.ownId();
  }

  private isParticipant(userId: string): boolean {
    return this.deps.state.participants.some((p) => p.user_id === userId);
  }

  async handleOffer(payload: SignalPayload): Promise<void> {
    if (!this.addressed(payload) || !payload.sdp || !this.deps.state.microphone) return;
    const from = payload.from;
    if (!this.peers.has(from) && !this.isParticipant(from)) return this.waiting.offer(from, payload);
    const record = this.peers.get(from) ?? this.create(from);
    const collision = record.makingOffer || record.pc.signalingState !== 'stable';
    if (collision && !record.polite) return;
    try {
      // An offer still being made has set nothing yet: there is nothing to roll back, and the
      // engine refuses a rollback in "stable".
      if (record.pc.signalingState !== 'stable') await record.pc.setLocalDescription({ type: 'rollback' });
      await record.pc.setRemoteDescription(payload.sdp);
      this.adoptOfferedVideo(record);
      await this.flushPending(record);
      const answer = await record.pc.createAnswer();
      await record.pc.setLocalDescription(answer);
      this.deps.send('webrtc-answer', from, { sdp: record.pc.localDescription ?? answer });
    } catch (error) {
      this.deps.log('[voz] handleOffer falhou', from, error);
      if (record.pc.connectionState !== 'connected') this.removeIfCurrent(from, record);
    }
  }

  // A remote offer never takes over a transceiver made by addTransceiver: it brings a video line of
  // its own, and the one made at creation would stay out of the session until a renegotiation that
  // nothing triggers. The offered line becomes the share sender instead, so both sides can share.
  private adoptOfferedVideo(record: PeerRecord): void {
    const transceivers = record.pc.getTransceivers();
    const own = transceivers.find((t) => t.sender === record.shareSender);
    if (!own || own.mid !== null) return;
    const offered = transceivers.find((t) => t !== own && t.mid !== null && t.receiver.track.kind === 'video');
    if (!offered) return;
    offered.direction = 'sendrecv';
    const screenTrack = this.deps.state.localScreen?.getVideoTracks()[0];
    if (screenTrack) offered.sender.replaceTrack(screenTrack).catch(() => {});
    own.stop();
    record.shareSender = offered.sender;
  }

  async handleAnswer(payload: SignalPayload): Promise<void> {
    if (!this.addressed(payload) || !payload.sdp) return;
    const from = payload.from;
    const record = this.peers.get(from);
    if (!record || record.pc.signalingState !== 'have-local-offer') return;
    try {
      await record.pc.setRemoteDescription(payload.sdp);
      await this.flushPending(record);
    } catch (error) {
      this.deps.log('[voz] handleAnswer falhou', from, error);
      if (record.pc.connectionState !== 'connected') this.removeIfCurrent(from, record);
    }
  }

  async handleCandidate(payload: SignalPayload): Promise<void> {
    if (!this.addressed(payload) || !payload.candidate) return;
    const record = this.peers.get(payload.from);
    if (!record) return this.waiting.candidate(payload.from, payload);
    if (!record.pc.remoteDescription) {
      record.pending.push(payload.candidate);
      return;
    }
    await record.pc.addIceCandidate(payload.candidate).catch(() => {});
  }

  private async flushPending(record: PeerRecord): Promise<void> {
    const queued = record.pending;
    record.pending = [];
    for (const candidate of queued) await record.pc.addIceCandidate(candidate).catch(() => {});
  }

  // A failure that arrives after the peer was replaced must not remove the new connection.
  private removeIfCurrent(userId: string, record: PeerRecord): void {
    if (this.peers.get(userId) === record) this.remove(userId);
  }

  private remoteAudio(userId: string, record: PeerRecord, stream: MediaStream | undefined): void {
    if (!stream) return;
    const { deps } = this;
    record.audio ??= deps.createAudioElement(userId);
    record.audio.srcObject = stream;
    record.audio.muted = deps.deafened();
    deps.applyOutputDevice(record.audio);
    record.audio.play().catch(() => {});
    if (!record.analyser) {
      const pair = deps.analyserFor(stream);
      if (pair) {
        record.source = pair.source;
        record.analyser = pair.analyser;
      }
    }
  }

  private remoteVideo(userId: string, track: MediaStreamTrack, stream: MediaStream): void {
    const state = this.deps.state;
    state.remoteVideo = new Map(state.remoteVideo).set(userId, stream);
    track.addEventListener('ended', () => {
      if (state.remoteVideo.get(userId) !== stream) return;
      const next = new Map(state.remoteVideo);
      next.delete(userId);
      state.remoteVideo = next;
    });
  }

  remove(userId: string): void {
    const record = this.peers.get(userId);
    if (!record) return;
    const { state } = this.deps;
    this.peers.delete(userId);
    if (state.remoteVideo.has(userId)) {
      const next = new Map(state.remoteVideo);
      next.delete(userId);
      state.remoteVideo = next;
    }
    record.shareSender = null;
    const pc = record.pc;
    pc.onicecandidate = pc.ontrack = pc.onnegotiationneeded = pc.onconnectionstatechange = null;
    try {
      pc.close();
    } catch {
      // Already closed.
    }
    try {
      record.source?.disconnect();
    } catch {
      // Already disconnected.
    }
    record.source = record.analyser = null;
    if (record.audio) {
      record.audio.srcObject = null;
      record.audio.remove();
      record.audio = null;
    }
    state.setConnecting(userId, false);
    this.deps.forgetSpeaker(userId);
  }

  private replayWaiting(userId: string): void {
    const held = this.waiting.take(userId);
    if (!held) return;
    void this.handleOffer(held.offer);
    for (const candidate of held.candidates) void this.handleCandidate(candidate);
  }

  /** Leave: every peer goes and the repair budget starts again. */
  removeAll(): void {
    for (const id of [...this.peers.keys()]) this.remove(id);
    this.failures.clear();
    this.waiting.clear();
  }

  /** Deafen mutes every remote audio element. */
  applyDeafen(deafened: boolean): void {
    for (const record of this.peers.values()) if (record.audio) record.audio.muted = deafened;
  }
}
