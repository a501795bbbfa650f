// A one-to-one call with the friend whose conversation is open: one audio connection, signalled on
// that conversation's channel. Separate from voice channels: plain default capture, its own element.
import { parseCallSignal, type SerialisedDescription } from '../backend/realtime-payloads';
import type { CallControl, CallSignalEvent, ConversationSignals } from '../messaging/call-link';
import type { CaptureAudio } from './audio-devices';
import { CALL_TEXTS, callTransition, lostConnectionText, type CallEvent, type CallState } from './call-transitions';
import { stopTracks } from './media-tracks';
import { connectionOptions, type AudioElementLike, type PeerConnectionLike } from './peer-connection';
import { PeerLink } from './peer-link';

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

export class DirectCall implements CallControl {
  state = $state<CallState>('idle');
  errorText = $state('');
  muted = $state(false);
  /** Lent by the open conversation once the main screen connects the two. */
  signals = $state.raw<ConversationSignals | null>(null);
  // The conversation a failure happened in; its note is not shown in another friend's conversation.
  private errorPeer = $state<string | null>(null);

  private link: PeerLink | null = null;
  private stream: MediaStream | null = null;
  private pendingOffer: SerialisedDescription | null = null;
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

  // The call's audio plays on the system default output: no output choice, no deafen.
  private createLink(stream: MediaStream): PeerLink {
    const pc = this.deps.createConnection(connectionOptions(this.deps.iceServers()));
    const link: PeerLink = new PeerLink({
      connection: pc,
      // Offers are refused while calling, so the roles never come into play.
      polite: false,
      signals: {
        offer: (sdp) => this.send('dm-call-offer', { sdp }),
        answer: (sdp) => this.send('dm-call-answer', { sdp }),
        candidate: (candidate) => this.send('dm-call-candidate', { candidate }),
      },
      createAudioElement: () => this.deps.createAudioElement(),
      onState: (state) => {
        if (link !== this.link) return;
        if (state === 'connected') this.move('connection-connected');
        else if ((state === 'failed' || state === 'closed') && this.state !== 'idle') {
          this.setError(lostConnectionText(this.state));
          this.hangUp();
        }
      },
    });
    this.link = link;
    this.stream = stream;
    for (const track of stream.getTracks()) pc.addTrack(track, stream);
    // Candidates that came while ringing wait in the link until the offer is set.
    for (const candidate of this.earlyCandidates.splice(0)) void link.addCandidate(candidate);
    return link;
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
    const link = this.createLink(stream);
    try {
      await link.offer();
    } catch {
      if (link !== this.link) return;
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
    const link = this.createLink(stream);
    try {
      await link.acceptOffer(offer);
      if (link === this.link) this.move('answer-sent');
    } catch {
      if (link !== this.link) return;
      this.setError(CALL_TEXTS.answerFailed);
      this.hangUp();
    }
  }

  decline(): void {
    if (this.state !== 'ringing') return;
    this.pendingOffer = null;
    // An answer already under way holds a connection: take it down with the rest.
    if (this.link) return this.hangUp();
    this.attempt++;
    this.send('dm-call-hangup');
    this.move('declined');
  }

  hangUp(): void {
    if (this.state === 'idle' && !this.link) return;
    this.attempt++;
    this.send('dm-call-hangup');
    this.pendingOffer = null;
    this.earlyCandidates = [];
    this.link?.close();
    this.link = null;
    stopTracks(this.stream);
    this.stream = null;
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
    const signal = parseCallSignal(event, payload);
    // Only the open conversation's friend: a late signal from a conversation left behind is dropped.
    if (!own || !signal || signal.from === own || signal.from !== this.signals?.peerId()) return;
    if ('sdp' in signal && event === 'dm-call-offer') this.onOffer(signal.sdp);
    else if ('sdp' in signal && event === 'dm-call-answer') void this.onAnswer(signal.sdp);
    else if ('candidate' in signal) void this.onCandidate(signal.candidate);
    else if (event === 'dm-call-hangup') this.hangUp();
  }

  private onOffer(sdp: SerialisedDescription): void {
    if (callTransition(this.state, 'offer-received') !== 'ringing') return;
    this.pendingOffer = sdp;
    this.move('offer-received');
    this.setError('');
  }

  private async onAnswer(sdp: SerialisedDescription): Promise<void> {
    const link = this.link;
    if (!link) return;
    try {
      if (await link.acceptAnswer(sdp)) if (link === this.link) this.move('answer-applied');
    } catch {
      if (link !== this.link) return;
      this.setError(CALL_TEXTS.connectFailed);
      this.hangUp();
    }
  }

  /** Before the call has a connection (ringing) a candidate waits here, then in the link. */
  private onCandidate(candidate: RTCIceCandidateInit): Promise<void> | void {
    if (!this.link) {
      this.earlyCandidates.push(candidate);
      return;
    }
    return this.link.addCandidate(candidate);
  }
}
