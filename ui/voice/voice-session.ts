// Joining and leaving a voice channel, in their fixed step order. Late completions are made
// harmless by the join attempt counter and by the identity of the current voice channel.
import type { AudioControls } from './audio-controls';
import { CallClock } from './call-clock';
import { rebuildParticipants } from './participants';
import type { PeerMesh } from './peer-mesh';
import type { VoiceState } from './voice-state.svelte';
import type { VoiceSignalEvent, VoiceSignals } from '../backend/realtime-payloads';
import type { LinkSignals } from './peer-link';
import type { SignedInVoiceUser, VoiceChannel } from './voice-types';

export const CHANNEL_FAILED_TEXT = 'Não conseguimos conectar à sala de voz. Confira sua internet e tente de novo.';

export interface SessionSounds {
  voiceJoined(): void;
  voiceLeft(): void;
  participantJoined(joinSoundUrl: string | null): void;
}

export interface SessionDeps {
  state: VoiceState;
  user(): SignedInVoiceUser | null;
  selectedCommunityId(): string | null;
  joinSoundUrl(communityId: string | null): string | null;
  /** Resolves once an earlier channel of that name has left. */
  openChannel(name: string, presenceKey: string): Promise<VoiceChannel>;
  refreshRelay(): Promise<void>;
  controls: AudioControls;
  mesh: PeerMesh;
  sounds: SessionSounds;
}

export class VoiceSession {
  private attempt = 0;
  private channel: VoiceChannel | null = null;
  private readonly clock: CallClock;

  constructor(private readonly deps: SessionDeps) {
    this.clock = new CallClock((seconds) => {
      deps.state.elapsedSeconds = seconds;
    });
  }

  get hasChannel(): boolean {
    return this.channel !== null;
  }

  async join(target: { id: string; name: string }): Promise<void> {
    const { state, controls } = this.deps;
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
    const stream = await controls.acquire();
    if (attempt !== this.attempt) {
      for (const track of stream?.getTracks() ?? []) track.stop();
      return;
    }
    if (!stream) {
      state.channelId = null;
      state.channelName = '';
      state.connection = 'error';
      return;
    }
    state.microphone = stream;
    controls.attachLocalAnalyser();
    controls.applyTrackEnablement();
    controls.detector.start();
    this.clock.start();
    void controls.enumerateDevices();

    const channel = await this.deps.openChannel(`voice:${target.id}`, user.id);
    if (attempt !== this.attempt) {
      void channel.unsubscribe().catch(() => {});
      return;
    }
    this.channel = channel;
    const { mesh } = this.deps;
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

  /**
   * Ends the session. Everything local is released and reset at once, so a join that follows
   * finds nothing of this session left to overwrite; the returned promise also waits for the
   * channel's untrack and unsubscribe, which can take long with the socket down.
   */
  leave(): Promise<void> {
    const { state, controls, mesh } = this.deps;
    const wasConnected = state.connection === 'connected';
    this.attempt++;
    controls.stopDetector();
    this.clock.stop();
    if (state.localScreen) {
      for (const track of state.localScreen.getTracks()) track.stop();
      state.localScreen = null;
    }
    state.sharing = false;
    state.shareError = '';
    state.remoteVideo = new Map();
    mesh.removeAll();
    controls.detachLocalAnalyser();
    for (const track of state.microphone?.getTracks() ?? []) track.stop();
    state.microphone = null;
    const channel = this.channel;
    this.channel = null;
    const closing = controls.closeContext();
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
}
