// A one-to-one call with the friend whose conversation is open: one audio connection, signalled on
// that conversation's channel. Separate from voice channels: plain default capture, its own element.
import { stopTracks } from './media-tracks';
import type { CallControl, CallSignalEvent, ConversationSignals } from '../messaging/call-link';
import type { CaptureAudio } from './audio-devices';
import { CALL_TEXTS, callTransition, lostConnectionText, type CallEvent, type CallState } from './call-transitions';
import { connectionOptions, type AudioElementLike, type PeerConnectionLike } from './peer-mesh';

export interface DirectCallDeps {
  ownId(): string | null;
  /** Absent where the page cannot capture audio. */
  captureAudio: CaptureAudio | null;
  refreshRelay(): Promise<void>;
  iceServers(): RTCIceServer[];
  createConnection(config: RTCConfiguration): PeerConnectionLike;
  /** Hidden and autoplaying, already in the document. */
  createAudioElement(): AudioElementLike;
}

type Description = { type: RTCSdpType; sdp: string };

interface SignalFields {
  from?: unknown;
  sdp?: unknown;
  candidate?: unknown;
}

function isDescription(value: unknown): value is Description {
  const d = value as Partial<Description> | null;
  return !!d && typeof d === 'object' && typeof d.type === 'string' && typeof d.sdp === 'string';
}

function isCandidate(value: unknown): value is RTCIceCandidateInit {
  const c = value as RTCIceCandidateInit | null;
  return !!c && typeof c === 'object' && typeof c.candidate === 'string';
}

const serialise = (d: RTCSessionDescriptionInit): Description => ({ type: d.type, sdp: d.sdp ?? '' });

export class DirectCall implements CallControl {
  state = $state<CallState>('idle');
  errorText = $state('');
  muted = $state(false);
  /** Lent by the open conversation once the main screen connects the two. */
  signals = $state.raw<ConversationSignals | null>(null);
  // The conversation a failure happened in; its note is not shown in another friend's conversation.
  private errorPeer = $state<string | null>(null);

  private connection: PeerConnectionLike | null = null;
  private stream: MediaStream | null = null;
  private audio: AudioElementLike | null = null;
  private pendingOffer: Description | null = null;
  private earlyCandidates: RTCIceCandidateInit[] = [];
  // Bumped whenever a call ends, so a placement or answer still waiting for the microphone gives up.
  private attempt = 0;

  constructor(private readonly deps: DirectCallDeps) {}

  /** The failure text of an ended call, shown where the panel was until the next call or offer. */
  get idleNote(): string {
    if (this.state !== 'idle' || !this.errorText) return '';
    return this.errorPeer === (this.signals?.peerId() ?? null) ? this.errorText : '';
  }

  private move(event: CallEvent): void {
    this.state = callTransition(this.state, event);
  }

  private setError(text: string): void {
    this.errorText = text;
    this.errorPeer = text ? (this.signals?.peerId() ?? null) : null;
  }

  private send(event: CallSignalEvent, fields: Record<string, unknown> = {}): void {
    this.signals?.send(event, fields);
  }

  private canSignal(): boolean {
    return !!this.deps.ownId() && !!this.signals?.ready();
  }

  private async acquireMicrophone(): Promise<MediaStream | null> {
    if (!this.deps.captureAudio) {
      this.setError(CALL_TEXTS.noCapture);
      return null;
    }
    try {
      return await this.deps.captureAudio({});
    } catch {
      this.setError(CALL_TEXTS.microphoneRefused);
      return null;
    }
  }

  private createConnection(stream: MediaStream): PeerConnectionLike {
    const pc = this.deps.createConnection(connectionOptions(this.deps.iceServers()));
    this.connection = pc;
    this.stream = stream;
    for (const track of stream.getTracks()) pc.addTrack(track, stream);
    pc.onicecandidate = (event) => {
      if (event.candidate && event.candidate.candidate) this.send('dm-call-candidate', { candidate: event.candidate.toJSON() });
    };
    pc.ontrack = (event) => {
      this.audio ??= this.deps.createAudioElement();
      const stream = event.streams[0];
      if (stream) this.audio.srcObject = stream;
      this.audio.play().catch(() => {});
    };
    pc.onconnectionstatechange = () => {
      if (pc !== this.connection) return;
      const state = pc.connectionState;
      if (state === 'connected') this.move('connection-connected');
      else if ((state === 'failed' || state === 'closed') && this.state !== 'idle') {
        this.setError(lostConnectionText(this.state));
        this.hangUp();
      }
    };
    return pc;
  }

  private async applyEarlyCandidates(pc: PeerConnectionLike): Promise<void> {
    const queued = this.earlyCandidates;
    this.earlyCandidates = [];
    for (const candidate of queued) await pc.addIceCandidate(candidate).catch(() => {});
  }

  async placeCall(): Promise<void> {
    if (!this.canSignal() || !this.signals?.peerId() || this.state !== 'idle') return;
    const attempt = ++this.attempt;
    this.setError('');
    await this.deps.refreshRelay();
    const stream = await this.acquireMicrophone();
    if (!stream) return;
    // An offer, another press or the conversation changed meanwhile.
    if (attempt !== this.attempt || this.state !== 'idle') return stopTracks(stream);
    this.move('microphone-obtained');
    const pc = this.createConnection(stream);
    try {
      const offer = await pc.createOffer();
      await pc.setLocalDescription(offer);
      if (pc === this.connection) this.send('dm-call-offer', { sdp: serialise(pc.localDescription ?? offer) });
    } catch {
      if (pc !== this.connection) return;
      this.setError(CALL_TEXTS.placeFailed);
      this.hangUp();
    }
  }

  async answer(): Promise<void> {
    const offer = this.pendingOffer;
    if (!this.canSignal() || !offer) return;
    this.pendingOffer = null;
    const attempt = ++this.attempt;
    await this.deps.refreshRelay();
    const stream = await this.acquireMicrophone();
    if (attempt !== this.attempt) return stopTracks(stream);
    if (!stream) {
      this.pendingOffer = null;
      return this.move('answer-microphone-refused');
    }
    const pc = this.createConnection(stream);
    try {
      await pc.setRemoteDescription(offer);
      await this.applyEarlyCandidates(pc);
      const answer = await pc.createAnswer();
      await pc.setLocalDescription(answer);
      if (pc !== this.connection) return;
      this.send('dm-call-answer', { sdp: serialise(pc.localDescription ?? answer) });
      this.move('answer-sent');
    } catch {
      if (pc !== this.connection) return;
      this.setError(CALL_TEXTS.answerFailed);
      this.hangUp();
    }
  }

  decline(): void {
    if (this.state !== 'ringing') return;
    this.pendingOffer = null;
    // An answer already under way holds a connection: take it down with the rest.
    if (this.connection) return this.hangUp();
    this.attempt++;
    this.send('dm-call-hangup');
    this.move('declined');
  }

  hangUp(): void {
    if (this.state === 'idle' && !this.connection) return;
    this.attempt++;
    this.send('dm-call-hangup');
    this.pendingOffer = null;
    this.earlyCandidates = [];
    const pc = this.connection;
    if (pc) {
      pc.onicecandidate = pc.ontrack = pc.onconnectionstatechange = null;
      try {
        pc.close();
      } catch {
        // Already closed.
      }
      this.connection = null;
    }
    stopTracks(this.stream);
    this.stream = null;
    if (this.audio) {
      this.audio.srcObject = null;
      this.audio.remove();
      this.audio = null;
    }
    this.muted = false;
    this.move('hung-up');
  }

  /** Conversation opened or closed, sign-out, teardown: also stops a placement still getting the microphone. */
  end(): void {
    this.attempt++;
    this.hangUp();
  }

  /** Sign-out and teardown: the next user must not see this one's note. */
  forgetNote(): void {
    this.setError('');
  }

  toggleMute(): void {
    if (!this.stream) return;
    this.muted = !this.muted;
    const track = this.stream.getAudioTracks()[0];
    if (track) track.enabled = !this.muted;
  }

  receive(event: CallSignalEvent, payload: unknown): void {
    const own = this.deps.ownId();
    if (!own || !payload || typeof payload !== 'object') return;
    const fields = payload as SignalFields;
    // Only the open conversation's friend: a late signal from a conversation left behind is dropped.
    if (typeof fields.from !== 'string' || fields.from === own || fields.from !== this.signals?.peerId()) return;
    if (event === 'dm-call-offer') this.onOffer(fields.sdp);
    else if (event === 'dm-call-answer') void this.onAnswer(fields.sdp);
    else if (event === 'dm-call-candidate') void this.onCandidate(fields.candidate);
    else if (event === 'dm-call-hangup') this.hangUp();
  }

  private onOffer(sdp: unknown): void {
    if (!isDescription(sdp) || callTransition(this.state, 'offer-received') !== 'ringing') return;
    this.pendingOffer = sdp;
    this.move('offer-received');
    this.setError('');
  }

  private async onAnswer(sdp: unknown): Promise<void> {
    const pc = this.connection;
    if (!isDescription(sdp) || !pc || pc.signalingState !== 'have-local-offer') return;
    try {
      await pc.setRemoteDescription(sdp);
      await this.applyEarlyCandidates(pc);
      if (pc === this.connection) this.move('answer-applied');
    } catch {
      if (pc !== this.connection) return;
      this.setError(CALL_TEXTS.connectFailed);
      this.hangUp();
    }
  }

  private async onCandidate(candidate: unknown): Promise<void> {
    if (!isCandidate(candidate)) return;
    const pc = this.connection;
    if (!pc || !pc.remoteDescription) {
      this.earlyCandidates.push(candidate);
      return;
    }
    await pc.addIceCandidate(candidate).catch(() => {});
  }
}
