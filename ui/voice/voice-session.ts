// Joining and leaving a voice channel, and every change to the voice state: the session is its only
// writer. The microphone, the mesh and the screen share are the session's own; they report what
// happened through events and return values, and the session applies it. Late completions are made
// harmless by the join attempt counter, by the identity of the current voice channel and by the
// microphone's release.
import type { AudioControlEvents } from './audio-controls';
import { selectOutput } from './audio-devices';
import type { AudioSettings } from './audio-settings.svelte';
import { CallClock } from './call-clock';
import { stopTracks } from './media-tracks';
import { Microphone, type MediaPlatform } from './microphone';
import { afterToggleDeafen, afterToggleMute } from './mute-rules';
import { rebuildParticipants } from './participants';
import type { AudioElementLike, PeerConnectionLike } from './peer-connection';
import type { LinkSignals } from './peer-link';
import { PeerMesh, RENEGOTIATION_FAILED_TEXT } from './peer-mesh';
import type { FrameScheduler } from './per-frame';
import { ScreenShare, type CaptureDisplay } from './screen-share';
import { SpeakingMarks } from './speaking-marks';
import type { VoiceState } from './voice-state.svelte';
import type { VoiceSignalEvent, VoiceSignals } from '../backend/realtime-payloads';
import type { SignedInVoiceUser, VoiceChannel } from './voice-types';

export const CHANNEL_FAILED_TEXT = 'Não conseguimos conectar à sala de voz. Confira sua internet e tente de novo.';

export interface SessionSounds {
  voiceJoined(): void;
  voiceLeft(): void;
  participantJoined(joinSoundUrl: string | null): void;
  mute(): void;
}

/** What the peer connections are made of. */
export interface PeerPlatform {
  iceServers(): RTCIceServer[];
  createConnection(config: RTCConfiguration): PeerConnectionLike;
  createAudioElement(userId: string): AudioElementLike;
  /** A stream holding just this track. */
  streamOf(track: MediaStreamTrack): MediaStream;
  /** The only console output of the voice code: negotiation failures. */
  log(message: string, ...details: unknown[]): void;
}

export interface SessionDeps {
  state: VoiceState;
  settings: AudioSettings;
  media: MediaPlatform;
  peers: PeerPlatform;
  captureDisplay: CaptureDisplay | null;
  user(): SignedInVoiceUser | null;
  selectedCommunityId(): string | null;
  joinSoundUrl(communityId: string | null): string | null;
  /** Resolves once an earlier channel of that name has left. */
  openChannel(name: string, presenceKey: string): Promise<VoiceChannel>;
  refreshRelay(): Promise<void>;
  /** Device names appear once access was granted. */
  enumerateDevices(): void;
  sounds: SessionSounds;
  /** Absent: every speaking change applies at once. */
  frames?: FrameScheduler | null;
}

export class VoiceSession {
  readonly microphone: Microphone;
  readonly mesh: PeerMesh;
  readonly screenShare: ScreenShare;
  private readonly speaking: SpeakingMarks;
  private readonly clock: CallClock;
  private attempt = 0;
  private channel: VoiceChannel | null = null;

  constructor(private readonly deps: SessionDeps) {
    const { state, settings, media } = deps;
    const ownId = () => deps.user()?.id ?? null;
    this.clock = new CallClock((seconds) => (state.elapsedSeconds = seconds));
    this.microphone = new Microphone(settings, media);
    this.mesh = new PeerMesh({
      ...deps.peers,
      ownId,
      hasChannel: () => this.channel !== null,
      participants: () => state.participants,
      microphone: () => state.microphone,
      screenTrack: () => state.localScreen?.getVideoTracks()[0] ?? null,
      deafened: () => state.deafened,
      signalsTo: (userId) => this.signalsTo(userId),
      applyOutputDevice: (element) => selectOutput((id) => media.setSinkId(element, id), settings.outputDeviceId),
      analyserFor: (stream) => this.microphone.analyserFor(stream),
      events: {
        connecting: (userId, flag) => state.setConnecting(userId, flag),
        remoteVideo: (userId, stream) => (state.remoteVideo = new Map(state.remoteVideo).set(userId, stream)),
        remoteVideoEnded: (userId, stream) => {
          if (state.remoteVideo.get(userId) === stream) this.dropRemoteVideo(userId);
        },
        renegotiationFailed: () => (state.errorText = RENEGOTIATION_FAILED_TEXT),
        removed: (userId) => {
          this.dropRemoteVideo(userId);
          state.setConnecting(userId, false);
          this.speaking.forget(userId);
        },
      },
    });
    this.screenShare = new ScreenShare({
      captureDisplay: deps.captureDisplay,
      channelId: () => state.channelId,
      current: () => state.localScreen,
      putOnPeers: (track) => this.mesh.setShareTrack(track),
      trackPresence: () => this.trackPresence(),
      events: {
        changed: (capture) => {
          state.localScreen = capture;
          state.sharing = capture !== null;
        },
        failed: (text) => (state.shareError = text),
      },
    });
    this.speaking = new SpeakingMarks({
      sample: () => ({ ownId: ownId(), local: this.microphone.localLevel(), sensitivity: settings.sensitivity, peers: this.mesh.analysers() }),
      shown: () => state.speaking,
      show: (ids) => (state.speaking = ids),
      frames: deps.frames ?? null,
    });
  }

  get hasChannel(): boolean {
    return this.channel !== null;
  }

  async join(target: { id: string; name: string }): Promise<void> {
    const { state } = this.deps;
    const user = this.deps.user();
    if (!user) return;
    // The old channel's untrack and unsubscribe finish behind this join.
    void this.leave();
    const attempt = ++this.attempt;
    state.errorText = '';
    state.connection = 'connecting';
    state.channelId = target.id;
    state.channelName = target.name;
    state.communityId = this.deps.selectedCommunityId();

    await this.deps.refreshRelay();
    if (attempt !== this.attempt) return;
    const capture = await this.microphone.open();
    // Every later join or leave released the microphone, which stopped this capture.
    if (capture === 'released') return;
    if ('errorText' in capture) {
      state.errorText = capture.errorText;
      state.channelId = null;
      state.channelName = '';
      state.connection = 'error';
      return;
    }
    state.microphone = capture.stream;
    this.applySending();
    this.speaking.start();
    this.clock.start();
    this.deps.enumerateDevices();

    const channel = await this.deps.openChannel(`voice:${target.id}`, user.id);
    if (attempt !== this.attempt) {
      void channel.unsubscribe().catch(() => {});
      return;
    }
    this.channel = channel;
    const { mesh } = this;
    const rebuildAndReconcile = () => {
      this.rebuild(channel);
      mesh.reconcile();
    };
    channel.onPresence('sync', rebuildAndReconcile);
    channel.onPresence('join', rebuildAndReconcile);
    channel.onPresence('leave', (left) => {
      const own = this.deps.user()?.id;
      // Re-tracking (a mute or share change) reports the old entry as left beside the new one:
      // only a user with no entry left has really gone, otherwise every mute would drop the call.
      const present = new Set(Object.values(channel.presenceState()).flatMap((entries) => entries.map((e) => e.user_id)));
      for (const entry of left) if (entry.user_id && entry.user_id !== own && !present.has(entry.user_id)) mesh.remove(entry.user_id);
      this.rebuild(channel);
    });
    channel.onBroadcast('webrtc-offer', (payload) => void mesh.handleOffer(payload));
    channel.onBroadcast('webrtc-answer', (payload) => void mesh.handleAnswer(payload));
    channel.onBroadcast('webrtc-ice-candidate', (payload) => void mesh.handleCandidate(payload));
    channel.subscribe((status) => void this.onStatus(channel, status));
  }

  private async onStatus(channel: VoiceChannel, status: string): Promise<void> {
    if (status === 'SUBSCRIBED') {
      await this.trackPresence();
      if (this.channel !== channel) return;
      this.deps.state.connection = 'connected';
      this.deps.sounds.voiceJoined();
    } else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') {
      if (this.channel !== channel) return;
      await this.leave();
      this.deps.state.errorText = CHANNEL_FAILED_TEXT;
      this.deps.state.connection = 'error';
    }
  }

  private rebuild(channel: VoiceChannel): void {
    if (this.channel !== channel) return;
    const { state } = this.deps;
    const { participants, newcomers } = rebuildParticipants(channel.presenceState(), state.participants, this.deps.user()?.id ?? null);
    state.participants = participants;
    if (state.connection === 'connected' && newcomers.length > 0)
      this.deps.sounds.participantJoined(this.deps.joinSoundUrl(state.communityId));
  }

  private dropRemoteVideo(userId: string): void {
    const { state } = this.deps;
    if (!state.remoteVideo.has(userId)) return;
    const next = new Map(state.remoteVideo);
    next.delete(userId);
    state.remoteVideo = next;
  }

  /**
   * Ends the session. Everything local is released and reset at once, so a join that follows
   * finds nothing of this session left to overwrite; the returned promise also waits for the
   * channel's untrack and unsubscribe, which can take long with the socket down.
   */
  leave(): Promise<void> {
    const { state } = this.deps;
    const wasConnected = state.connection === 'connected';
    this.attempt++;
    this.speaking.stop();
    this.clock.stop();
    stopTracks(state.localScreen);
    state.localScreen = null;
    state.sharing = false;
    state.shareError = '';
    state.remoteVideo = new Map();
    this.mesh.removeAll();
    const closing = this.microphone.release();
    state.microphone = null;
    const channel = this.channel;
    this.channel = null;
    state.channelId = null;
    state.communityId = null;
    state.channelName = '';
    state.participants = [];
    state.connecting = [];
    state.connection = 'idle';
    state.muted = false;
    state.deafened = false;
    state.pttHeld = false;
    state.reacquiring = false;
    if (wasConnected) this.deps.sounds.voiceLeft();
    return Promise.all([closing, channel && this.release(channel)]).then(() => {});
  }

  private async release(channel: VoiceChannel): Promise<void> {
    await channel.untrack().catch(() => {});
    await channel.unsubscribe().catch(() => {});
  }

  /** (Re)announces the own presence; failures are ignored. */
  async trackPresence(): Promise<void> {
    const channel = this.channel;
    const user = this.deps.user();
    if (!channel || !user) return;
    const { state } = this.deps;
    await channel
      .track({ user_id: user.id, username: user.displayName, muted: state.muted, sharing: state.sharing })
      .catch(() => {});
  }

  /** Signals to one participant; nothing goes out without a channel or a signed-in user. */
  signalsTo(to: string): LinkSignals {
    const send = <E extends VoiceSignalEvent>(event: E, extra: Omit<VoiceSignals[E], 'from' | 'to'>) => {
      const channel = this.channel;
      const user = this.deps.user();
      if (!channel || !user) return;
      channel.send(event, { from: user.id, to, ...extra } as VoiceSignals[E]).catch(() => {});
    };
    return {
      offer: (sdp) => send('webrtc-offer', { sdp }),
      answer: (sdp) => send('webrtc-answer', { sdp }),
      candidate: (candidate) => send('webrtc-ice-candidate', { candidate }),
    };
  }

  /** A selected channel clears an error left by a failed join, while not in a voice channel. */
  channelSelected(): void {
    const { state } = this.deps;
    if (state.channelId) return;
    state.errorText = '';
    if (state.connection === 'error') state.connection = 'idle';
  }

  toggleMute(): void {
    const { state } = this.deps;
    if (!state.channelId) return;
    this.applyMute(afterToggleMute(state));
    this.deps.sounds.mute();
  }

  toggleDeafen(): void {
    if (!this.deps.state.channelId) return;
    this.applyMute(afterToggleDeafen(this.deps.state));
  }

  private applyMute(next: { muted: boolean; deafened: boolean }): void {
    const { state } = this.deps;
    state.muted = next.muted;
    state.deafened = next.deafened;
    this.mesh.applyDeafen(next.deafened);
    this.applySending();
    void this.trackPresence();
  }

  pttPress(): void {
    const { state, settings } = this.deps;
    if (!state.channelId || !settings.pttEnabled || state.pttHeld) return;
    state.pttHeld = true;
    this.applySending();
  }

  pttRelease(): void {
    if (this.deps.state.pttHeld) this.pushToTalkChanged();
  }

  /** Push-to-talk switched or its key changed: nothing is held. */
  pushToTalkChanged(): void {
    this.deps.state.pttHeld = false;
    this.applySending();
  }

  private applySending(): void {
    this.microphone.applySending(this.deps.state.muted, this.deps.state.pttHeld);
  }

  /** What a change in the audio settings rows means for this session. */
  readonly controlEvents: AudioControlEvents = {
    captureChanged: () => void this.reacquire(),
    outputChanged: () => this.applyOutput(),
    pushToTalkChanged: () => this.pushToTalkChanged(),
  };

  /** Another output device: every remote audio element follows. */
  applyOutput(): void {
    this.mesh.applyOutput();
  }

  /** New capture options or device: the capture is replaced on every peer, no renegotiation. */
  async reacquire(): Promise<void> {
    const { state } = this.deps;
    if (!state.channelId || !state.microphone || state.reacquiring) return;
    state.reacquiring = true;
    const capture = await this.microphone.reacquire((track) => this.mesh.replaceAudioTrack(track));
    // Left (or left and joined again) meanwhile: the microphone stopped the capture.
    if (capture === 'released') return;
    state.reacquiring = false;
    if ('errorText' in capture) {
      state.errorText = capture.errorText;
      return;
    }
    state.errorText = '';
    state.microphone = capture.stream;
  }

  /** The sharer chosen on the stage tabs. */
  focusSharer(userId: string): void {
    this.deps.state.focusedSharer = userId;
  }
}
