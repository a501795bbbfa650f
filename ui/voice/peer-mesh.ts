// One WebRTC connection per other participant (a full mesh), negotiated over the voice channel's
// broadcasts. Of each pair the smaller user id makes the first offer; later offer collisions are
// settled by `polite` (the greater id rolls back). Only participants of the channel get one.
import type { VoiceSignals } from '../backend/realtime-payloads';
import { connectionOptions, type AudioElementLike, type PeerConnectionLike, type SenderLike } from './peer-connection';
import { PeerLink, type LinkSignals } from './peer-link';
import type { VoiceState } from './voice-state.svelte';
import type { AnalyserPair, LevelSource } from './voice-types';
import { WaitingSignals } from './waiting-signals';

export const MAX_REPAIRS = 2;
export const RENEGOTIATION_FAILED_TEXT =
  'A tela ou o áudio podem ter ficado dessincronizados — se algo parecer errado, saia e entre de novo na chamada.';

type Offer = VoiceSignals['webrtc-offer'];
type Answer = VoiceSignals['webrtc-answer'];
type Candidate = VoiceSignals['webrtc-ice-candidate'];

export interface PeerRecord {
  link: PeerLink;
  source: AnalyserPair['source'] | null;
  analyser: LevelSource | null;
  /** The sender through which the own screen is shared. */
  shareSender: SenderLike | null;
}

export interface MeshDeps {
  state: VoiceState;
  ownId(): string | null;
  hasChannel(): boolean;
  iceServers(): RTCIceServer[];
  deafened(): boolean;
  /** Signals to one participant, from the own id. */
  signalsTo(userId: string): LinkSignals;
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

export class PeerMesh {
  readonly peers = new Map<string, PeerRecord>();
  private readonly failures = new Map<string, number>();
  // An offer that arrives before its sender's presence waits for it.
  private readonly waiting = new WaitingSignals();

  constructor(private readonly deps: MeshDeps) {}

  failureCount(userId: string): number {
    return this.failures.get(userId) ?? 0;
  }

  create(userId: string): PeerRecord {
    const { deps } = this;
    const own = deps.ownId() ?? '';
    const pc = deps.createConnection(connectionOptions(deps.iceServers()));
    const record: PeerRecord = { link: undefined as unknown as PeerLink, source: null, analyser: null, shareSender: null };
    record.link = new PeerLink({
      connection: pc,
      polite: own > userId,
      signals: deps.signalsTo(userId),
      createAudioElement: () => deps.createAudioElement(userId),
      applyOutput: (element) => deps.applyOutputDevice(element),
      deafened: () => deps.deafened(),
      // The video transceiver is added without a stream, so its remote track arrives without one.
      onVideo: (track, stream) => this.remoteVideo(userId, track, stream ?? deps.streamOf(track)),
      onAudio: (stream) => this.measure(record, stream),
      onRenegotiate: () => void this.renegotiate(userId, record),
      onState: (state) => {
        deps.state.setConnecting(userId, state === 'new' || state === 'connecting');
        if (state !== 'failed') return;
        const count = this.failureCount(userId) + 1;
        this.failures.set(userId, count);
        this.remove(userId);
        if (count <= MAX_REPAIRS) this.reconcile();
      },
    });
    this.peers.set(userId, record);
    const microphone = deps.state.microphone;
    if (microphone) for (const track of microphone.getTracks()) pc.addTrack(track, microphone);
    // The video transceiver exists from the start, so a screen share needs no renegotiation.
    record.shareSender = pc.addTransceiver('video', { direction: 'sendrecv' }).sender;
    const screenTrack = deps.state.localScreen?.getVideoTracks()[0];
    if (screenTrack) record.shareSender.replaceTrack(screenTrack).catch(() => {});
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
      await record.link.offer();
    } catch {
      this.removeIfCurrent(userId, record);
    }
  }

  async renegotiate(userId: string, record: PeerRecord): Promise<void> {
    try {
      await record.link.renegotiate();
    } catch (error) {
      this.deps.log('[voz] renegociação falhou', userId, error);
      this.deps.state.errorText = RENEGOTIATION_FAILED_TEXT;
    }
  }

  private addressed(payload: { from: string; to: string } | null | undefined): boolean {
    return !!payload && !!payload.from && payload.to === this.deps.ownId();
  }

  private isParticipant(userId: string): boolean {
    return this.deps.state.participants.some((p) => p.user_id === userId);
  }

  async handleOffer(payload: Offer): Promise<void> {
    if (!this.addressed(payload) || !this.deps.state.microphone) return;
    const from = payload.from;
    if (!this.peers.has(from) && !this.isParticipant(from)) return this.waiting.offer(from, payload);
    const record = this.peers.get(from) ?? this.create(from);
    try {
      await record.link.acceptOffer(payload.sdp, () => this.adoptOfferedVideo(record));
    } catch (error) {
      this.deps.log('[voz] handleOffer falhou', from, error);
      if (record.link.pc.connectionState !== 'connected') this.removeIfCurrent(from, record);
    }
  }

  // A remote offer never takes over a transceiver made by addTransceiver: it brings a video line of
  // its own, and the one made at creation would stay out of the session until a renegotiation that
  // nothing triggers. The offered line becomes the share sender instead, so both sides can share.
  private adoptOfferedVideo(record: PeerRecord): void {
    const transceivers = record.link.pc.getTransceivers();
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

  async handleAnswer(payload: Answer): Promise<void> {
    if (!this.addressed(payload)) return;
    const from = payload.from;
    const record = this.peers.get(from);
    if (!record) return;
    try {
      await record.link.acceptAnswer(payload.sdp);
    } catch (error) {
      this.deps.log('[voz] handleAnswer falhou', from, error);
      if (record.link.pc.connectionState !== 'connected') this.removeIfCurrent(from, record);
    }
  }

  async handleCandidate(payload: Candidate): Promise<void> {
    if (!this.addressed(payload)) return;
    const record = this.peers.get(payload.from);
    if (!record) return this.waiting.candidate(payload.from, payload);
    await record.link.addCandidate(payload.candidate);
  }

  // A failure that arrives after the peer was replaced must not remove the new connection.
  private removeIfCurrent(userId: string, record: PeerRecord): void {
    if (this.peers.get(userId) === record) this.remove(userId);
  }

  private measure(record: PeerRecord, stream: MediaStream): void {
    if (record.analyser) return;
    const pair = this.deps.analyserFor(stream);
    if (pair) {
      record.source = pair.source;
      record.analyser = pair.analyser;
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
    record.link.close();
    try {
      record.source?.disconnect();
    } catch {
      // Already disconnected.
    }
    record.source = record.analyser = null;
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
    for (const record of this.peers.values()) record.link.muted = deafened;
  }

  /** A new output device for every remote audio element. */
  applyOutput(): void {
    for (const record of this.peers.values()) record.link.applyOutput();
  }
}
