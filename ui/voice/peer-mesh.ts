// One WebRTC connection per other participant (a full mesh), negotiated over the voice channel's
// broadcasts. Of each pair the smaller user id makes the first offer; later offer collisions are
// settled by `polite` (the greater id rolls back). Only participants of the channel get one.
// What follows from the links for the voice state is reported to the session through `events`.
import type { VoiceSignals } from '../backend/realtime-payloads';
import { connectionOptions, type AudioElementLike, type PeerConnectionLike, type SenderLike } from './peer-connection';
import { PeerLink, type LinkSignals } from './peer-link';
import type { AnalyserPair, LevelSource, Participant } from './voice-types';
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

export interface MeshEvents {
  /** The connection to this user is (no longer) being set up. */
  connecting(userId: string, flag: boolean): void;
  /** This user's screen arrived in a stream. */
  remoteVideo(userId: string, stream: MediaStream): void;
  /** The track of that stream ended. */
  remoteVideoEnded(userId: string, stream: MediaStream): void;
  /** A renegotiation failed: screen or audio may be out of step. */
  renegotiationFailed(): void;
  /** The peer is gone: its video, connecting and speaking marks go too. */
  removed(userId: string): void;
}

export interface MeshDeps {
  ownId(): string | null;
  hasChannel(): boolean;
  participants(): readonly Participant[];
  /** The live microphone capture, if any. */
  microphone(): MediaStream | null;
  /** The own screen's track while it is shared. */
  screenTrack(): MediaStreamTrack | null;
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
  log(message: string, ...details: unknown[]): void;
  events: MeshEvents;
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
        deps.events.connecting(userId, state === 'new' || state === 'connecting');
        if (state !== 'failed') return;
        const count = this.failureCount(userId) + 1;
        this.failures.set(userId, count);
        this.remove(userId);
        if (count <= MAX_REPAIRS) this.reconcile();
      },
    });
    this.peers.set(userId, record);
    const microphone = deps.microphone();
    if (microphone) for (const track of microphone.getTracks()) pc.addTrack(track, microphone);
    // The video transceiver exists from the start, so a screen share needs no renegotiation.
    record.shareSender = pc.addTransceiver('video', { direction: 'sendrecv' }).sender;
    const screenTrack = deps.screenTrack();
    if (screenTrack) record.shareSender.replaceTrack(screenTrack).catch(() => {});
    deps.events.connecting(userId, true);
    return record;
  }

  reconcile(): void {
    const { deps } = this;
    const own = deps.ownId();
    if (!deps.hasChannel() || !deps.microphone() || !own) return;
    const others = deps.participants().map((p) => p.user_id).filter((id) => id !== own);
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
      this.deps.events.renegotiationFailed();
    }
  }

  private addressed(payload: { from: string; to: string } | null | undefined): boolean {
    return !!payload && !!payload.from && payload.to === this.deps.ownId();
  }

  private isParticipant(userId: string): boolean {
    return this.deps.participants().some((p) => p.user_id === userId);
  }

  async handleOffer(payload: Offer): Promise<void> {
    if (!this.addressed(payload) || !this.deps.microphone()) return;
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
    const screenTrack = this.deps.screenTrack();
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
    const { events } = this.deps;
    events.remoteVideo(userId, stream);
    track.addEventListener('ended', () => events.remoteVideoEnded(userId, stream));
  }

  remove(userId: string): void {
    const record = this.peers.get(userId);
    if (!record) return;
    this.peers.delete(userId);
    record.shareSender = null;
    record.link.close();
    try {
      record.source?.disconnect();
    } catch {
      // Already disconnected.
    }
    record.source = record.analyser = null;
    this.deps.events.removed(userId);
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

  /** Each peer's analyser, in map order, for the speaking detector. */
  *analysers(): Iterable<[string, LevelSource | null]> {
    for (const [id, record] of this.peers) yield [id, record.analyser];
  }

  /** A replacement microphone track on every peer's audio sender; failures leave that peer as it was. */
  async replaceAudioTrack(track: MediaStreamTrack): Promise<void> {
    for (const record of [...this.peers.values()]) {
      const sender = record.link.pc.getSenders().find((s) => s.track?.kind === 'audio');
      if (sender) await sender.replaceTrack(track).catch(() => {});
    }
  }

  /** The own screen's track on every peer's share sender, or off it; failures leave that peer without it. */
  async setShareTrack(track: MediaStreamTrack | null): Promise<void> {
    await Promise.all([...this.peers.values()].map((peer) => peer.shareSender?.replaceTrack(track).catch(() => {})));
  }
}
