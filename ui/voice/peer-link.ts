// One WebRTC connection and what lives and dies with it: the queue of remote candidates that came
// before a remote description, offer and answer under the perfect-negotiation roles, the hidden
// element that plays the remote audio, and the teardown. A voice channel holds one per other
// participant; a direct call holds one.
import type { AudioElementLike, PeerConnectionLike } from './peer-connection';
import type { SerialisedCandidate, SerialisedDescription } from '../backend/realtime-payloads';

export interface LinkSignals {
  offer(sdp: SerialisedDescription): void;
  answer(sdp: SerialisedDescription): void;
  candidate(candidate: SerialisedCandidate): void;
}

export interface PeerLinkDeps {
  connection: PeerConnectionLike;
  /** The side that yields when both offer at once. */
  polite: boolean;
  signals: LinkSignals;
  /** Hidden and autoplaying, already in the document. */
  createAudioElement(): AudioElementLike;
  /** Chooses the output device on the element; absent means the system default. */
  applyOutput?(element: AudioElementLike): void;
  /** Whether remote audio starts muted (deafened). */
  deafened?(): boolean;
  /** Every connection state change (the link has already noted "connected"). */
  onState?(state: RTCPeerConnectionState): void;
  /** A remote video track, with its stream or one made for it. */
  onVideo?(track: MediaStreamTrack, stream: MediaStream | undefined): void;
  /** Every remote audio stream, after it started playing. */
  onAudio?(stream: MediaStream): void;
  /** Negotiation needed on a connection that has connected once. */
  onRenegotiate?(): void;
}

const serialise = (d: RTCSessionDescriptionInit): SerialisedDescription => ({ type: d.type as SerialisedDescription['type'], sdp: d.sdp ?? '' });

export class PeerLink {
  readonly pc: PeerConnectionLike;
  readonly polite: boolean;
  /** Remote candidates that came before a remote description. */
  pending: RTCIceCandidateInit[] = [];
  /** Has reached "connected" once; only then does it renegotiate. */
  ready = false;
  /** A renegotiation offer is being made. */
  makingOffer = false;
  audio: AudioElementLike | null = null;
  private closed = false;

  constructor(private readonly deps: PeerLinkDeps) {
    const pc = deps.connection;
    this.pc = pc;
    this.polite = deps.polite;
    pc.onicecandidate = (event) => {
      if (event.candidate && event.candidate.candidate) deps.signals.candidate(event.candidate.toJSON() as SerialisedCandidate);
    };
    pc.ontrack = (event) => {
      const stream = event.streams[0];
      if (event.track.kind === 'video') deps.onVideo?.(event.track, stream);
      else if (stream) this.playAudio(stream);
    };
    pc.onnegotiationneeded = () => {
      if (this.ready) deps.onRenegotiate?.();
    };
    pc.onconnectionstatechange = () => {
      if (pc.connectionState === 'connected') this.ready = true;
      deps.onState?.(pc.connectionState);
    };
  }

  /** Creates an offer, sets it and sends it; failures are the caller's. */
  async offer(): Promise<void> {
    const offer = await this.pc.createOffer();
    await this.pc.setLocalDescription(offer);
    if (!this.closed) this.deps.signals.offer(serialise(this.pc.localDescription ?? offer));
  }

  /** One at a time and only from "stable"; failures are the caller's. */
  async renegotiate(): Promise<void> {
    if (this.makingOffer || this.pc.signalingState !== 'stable') return;
    this.makingOffer = true;
    try {
      const offer = await this.pc.createOffer();
      if (this.pc.signalingState !== 'stable') return;
      await this.pc.setLocalDescription(offer);
      if (!this.closed) this.deps.signals.offer(serialise(this.pc.localDescription ?? offer));
    } finally {
      this.makingOffer = false;
    }
  }

  /**
   * Applies a remote offer and answers it. In a collision the impolite side ignores the offer
   * (false); the polite side rolls its own back, unless it has set nothing yet: an offer still
   * being made leaves the connection in "stable", where the engine refuses a rollback.
   * `beforeAnswer` runs once the offer is set. Failures are the caller's.
   */
  async acceptOffer(sdp: RTCSessionDescriptionInit, beforeAnswer?: () => void): Promise<boolean> {
    const collision = this.makingOffer || this.pc.signalingState !== 'stable';
    if (collision && !this.polite) return false;
    if (this.pc.signalingState !== 'stable') await this.pc.setLocalDescription({ type: 'rollback' });
    await this.pc.setRemoteDescription(sdp);
    beforeAnswer?.();
    await this.flushPending();
    const answer = await this.pc.createAnswer();
    await this.pc.setLocalDescription(answer);
    if (!this.closed) this.deps.signals.answer(serialise(this.pc.localDescription ?? answer));
    return true;
  }

  /** Applies a remote answer, only to an offer of ours ("have-local-offer"); false otherwise. */
  async acceptAnswer(sdp: RTCSessionDescriptionInit): Promise<boolean> {
    if (this.pc.signalingState !== 'have-local-offer') return false;
    await this.pc.setRemoteDescription(sdp);
    await this.flushPending();
    return true;
  }

  /** Waits in `pending` until a remote description exists; a failing candidate is skipped. */
  async addCandidate(candidate: RTCIceCandidateInit): Promise<void> {
    if (!this.pc.remoteDescription) {
      this.pending.push(candidate);
      return;
    }
    await this.pc.addIceCandidate(candidate).catch(() => {});
  }

  private async flushPending(): Promise<void> {
    const queued = this.pending;
    this.pending = [];
    for (const candidate of queued) await this.pc.addIceCandidate(candidate).catch(() => {});
  }

  private playAudio(stream: MediaStream): void {
    this.audio ??= this.deps.createAudioElement();
    this.audio.srcObject = stream;
    if (this.deps.deafened) this.audio.muted = this.deps.deafened();
    this.applyOutput();
    this.audio.play().catch(() => {});
    this.deps.onAudio?.(stream);
  }

  /** Deafen: the remote audio is muted exactly while set. */
  set muted(muted: boolean) {
    if (this.audio) this.audio.muted = muted;
  }

  applyOutput(): void {
    if (this.audio && this.deps.applyOutput) this.deps.applyOutput(this.audio);
  }

  /** Detaches the handlers, closes the connection and removes the audio element. */
  close(): void {
    this.closed = true;
    const pc = this.pc;
    pc.onicecandidate = pc.ontrack = pc.onnegotiationneeded = pc.onconnectionstatechange = null;
    try {
      pc.close();
    } catch {
      // Already closed.
    }
    if (this.audio) {
      this.audio.srcObject = null;
      this.audio.remove();
      this.audio = null;
    }
  }
}
