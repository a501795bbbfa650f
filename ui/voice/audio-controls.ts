// Microphone, devices, mute/deafen, push-to-talk and the audio processing context of a session.
import { stopTracks } from './media-tracks';
import {
  acquireMicrophone,
  deviceLists,
  keepIfListed,
  type CaptureAudio,
} from './audio-devices';
import { afterToggleDeafen, afterToggleMute, microphoneTrackEnabled } from './mute-rules';
import type { AudioElementLike } from './peer-connection';
import type { PeerMesh } from './peer-mesh';
import { storePttKey } from './push-to-talk';
import { PerFrame, type FrameScheduler } from './per-frame';
import { ANALYSER_FFT_SIZE, SpeakingDetector } from './speaking';
import type { AudioSettings, VoiceState } from './voice-state.svelte';
import type { AnalyserPair, LevelSource } from './voice-types';

export interface AudioContextLike {
  readonly state: string;
  resume(): Promise<void>;
  close(): Promise<void>;
  createMediaStreamSource(stream: MediaStream): { connect(node: unknown): unknown; disconnect(): void };
  createAnalyser(): LevelSource & { fftSize: number };
}

export interface MediaPlatform {
  captureAudio: CaptureAudio | null;
  enumerateDevices: (() => Promise<Pick<MediaDeviceInfo, 'deviceId' | 'kind' | 'label'>[]>) | null;
  createAudioContext(): AudioContextLike | null;
  /** Selects the output on an element that supports it; refusals are the caller's to ignore. */
  setSinkId(element: AudioElementLike, deviceId: string): Promise<void> | null;
}

export interface ControlsDeps {
  state: VoiceState;
  settings: AudioSettings;
  platform: MediaPlatform;
  mesh: () => PeerMesh;
  ownId(): string | null;
  trackPresence(): void;
  playMuteTone(): void;
  /** Absent: every change applies at once. */
  frames?: FrameScheduler | null;
}

export class AudioControls {
  private context: AudioContextLike | null = null;
  private local: AnalyserPair | null = null;
  readonly detector: SpeakingDetector;
  // The marks show in the channel list, the room and the overlay: at most one update a frame.
  private readonly speaking: PerFrame<readonly string[]>;

  constructor(private readonly deps: ControlsDeps) {
    this.speaking = new PerFrame((ids) => (deps.state.speaking = ids), deps.frames ?? null);
    this.detector = new SpeakingDetector(
      () => ({
        ownId: deps.ownId(),
        local: this.local && this.firstTrack() ? { analyser: this.local.analyser, trackEnabled: this.firstTrack()!.enabled } : null,
        sensitivity: deps.settings.sensitivity,
        peers: [...deps.mesh().peers].map(([id, record]) => [id, record.analyser] as [string, LevelSource | null]),
      }),
      (speaking) => this.speaking.push(speaking),
    );
  }

  private firstTrack(): MediaStreamTrack | undefined {
    return this.deps.state.microphone?.getAudioTracks()[0];
  }

  async enumerateDevices(): Promise<void> {
    const { platform, settings } = this.deps;
    if (!platform.enumerateDevices) return;
    try {
      const lists = deviceLists(await platform.enumerateDevices());
      settings.inputs = lists.inputs;
      settings.outputs = lists.outputs;
      settings.inputDeviceId = keepIfListed(settings.inputDeviceId, lists.inputs);
      settings.outputDeviceId = keepIfListed(settings.outputDeviceId, lists.outputs);
    } catch {
      // The lists keep what they had.
    }
  }

  /** A stream, or null with the voice error text written. */
  async acquire(): Promise<MediaStream | null> {
    const { settings, state, platform } = this.deps;
    const result = await acquireMicrophone(platform.captureAudio, {
      inputDeviceId: settings.inputDeviceId,
      echoCancellation: settings.echoCancellation,
      noiseSuppression: settings.noiseSuppression,
    });
    if (result.forgotInput) settings.inputDeviceId = '';
    if (!result.stream) state.errorText = result.errorText ?? '';
    return result.stream;
  }

  /** New capture options or device: the new track replaces the old one on every sender, no renegotiation. */
  async reacquire(): Promise<void> {
    const { state } = this.deps;
    if (!state.channelId || !state.microphone || state.reacquiring) return;
    state.reacquiring = true;
    const old = state.microphone;
    const fresh = await this.acquire();
    // Left (or left and joined again) meanwhile: the capture belongs to no session, and the
    // session that is there now has its own.
    const ended = () => state.microphone !== old;
    if (ended()) return stopTracks(fresh);
    if (!fresh) {
      state.reacquiring = false;
      return;
    }
    state.errorText = '';
    const track = fresh.getAudioTracks()[0];
    for (const record of this.deps.mesh().peers.values()) {
      const sender = record.link.pc.getSenders().find((s) => s.track?.kind === 'audio');
      if (sender && track) await sender.replaceTrack(track).catch(() => {});
    }
    if (ended()) return stopTracks(fresh);
    this.detachLocalAnalyser();
    state.microphone = fresh;
    this.attachLocalAnalyser();
    this.applyTrackEnablement();
    for (const t of old.getTracks()) t.stop();
    state.reacquiring = false;
  }

  applyTrackEnablement(): void {
    const { state, settings } = this.deps;
    const track = this.firstTrack();
    if (track) track.enabled = microphoneTrackEnabled(state.muted, settings.pttEnabled, state.pttHeld);
  }

  applyDeafen(): void {
    this.deps.mesh().applyDeafen(this.deps.state.deafened);
  }

  toggleMute(): void {
    const { state } = this.deps;
    if (!state.channelId) return;
    Object.assign(state, afterToggleMute(state));
    this.afterMuteChange();
    this.deps.playMuteTone();
  }

  toggleDeafen(): void {
    const { state } = this.deps;
    if (!state.channelId) return;
    Object.assign(state, afterToggleDeafen(state));
    this.afterMuteChange();
  }

  private afterMuteChange(): void {
    this.applyDeafen();
    this.applyTrackEnablement();
    this.deps.trackPresence();
  }

  pttPress(): void {
    const { state, settings } = this.deps;
    if (!state.channelId || !settings.pttEnabled || state.pttHeld) return;
    state.pttHeld = true;
    this.applyTrackEnablement();
  }

  pttRelease(): void {
    if (!this.deps.state.pttHeld) return;
    this.deps.state.pttHeld = false;
    this.applyTrackEnablement();
  }

  togglePtt(): void {
    this.deps.settings.pttEnabled = !this.deps.settings.pttEnabled;
    this.deps.settings.capturingKey = false;
    this.deps.state.pttHeld = false;
    this.applyTrackEnablement();
  }

  startKeyCapture(): void {
    this.deps.settings.capturingKey = true;
  }

  stopKeyCapture(): void {
    this.deps.settings.capturingKey = false;
  }

  setKey(code: string): void {
    const { settings, state } = this.deps;
    settings.pttKey = code;
    settings.capturingKey = false;
    state.pttHeld = false;
    storePttKey(code);
  }

  chooseInput(deviceId: string): void {
    this.deps.settings.inputDeviceId = deviceId;
    this.deps.settings.inputMenuOpen = false;
    void this.reacquire();
  }

  chooseOutput(deviceId: string): void {
    this.deps.settings.outputDeviceId = deviceId;
    this.deps.settings.outputMenuOpen = false;
    this.deps.mesh().applyOutput();
  }

  applyOutputDevice(element: AudioElementLike): void {
    try {
      this.deps.platform.setSinkId(element, this.deps.settings.outputDeviceId)?.catch(() => {});
    } catch {
      // An output the element refuses leaves it on the system default.
    }
  }

  toggleInputMenu(): void {
    const { settings, state } = this.deps;
    if (state.reacquiring) return;
    settings.outputMenuOpen = false;
    settings.inputMenuOpen = !settings.inputMenuOpen;
  }

  toggleOutputMenu(): void {
    const { settings } = this.deps;
    settings.outputMenuOpen = !settings.outputMenuOpen;
    settings.inputMenuOpen = false;
  }

  toggleEchoCancellation(): void {
    this.deps.settings.echoCancellation = !this.deps.settings.echoCancellation;
    void this.reacquire();
  }

  toggleNoiseSuppression(): void {
    this.deps.settings.noiseSuppression = !this.deps.settings.noiseSuppression;
    void this.reacquire();
  }

  /** A source feeding an analyser, never the speakers; null when audio processing is unavailable. */
  analyserFor(stream: MediaStream): AnalyserPair | null {
    try {
      this.context ??= this.deps.platform.createAudioContext();
      const context = this.context;
      if (!context) return null;
      if (context.state === 'suspended') context.resume().catch(() => {});
      const source = context.createMediaStreamSource(stream);
      const analyser = context.createAnalyser();
      analyser.fftSize = ANALYSER_FFT_SIZE;
      source.connect(analyser);
      return { source, analyser };
    } catch {
      return null;
    }
  }

  attachLocalAnalyser(): void {
    const stream = this.deps.state.microphone;
    this.local = stream ? this.analyserFor(stream) : null;
  }

  detachLocalAnalyser(): void {
    try {
      this.local?.source.disconnect();
    } catch {
      // Already disconnected.
    }
    this.local = null;
  }

  async closeContext(): Promise<void> {
    const context = this.context;
    this.context = null;
    await context?.close().catch(() => {});
  }

  /** Leave: the marks go at once. */
  stopDetector(): void {
    this.detector.stop();
    this.speaking.flush();
  }

  /** A removed peer leaves the speaking list with the next frame. */
  forgetSpeaker(userId: string): void {
    const rest = this.detector.forget(userId, this.speaking.waiting ?? this.deps.state.speaking);
    if (rest) this.speaking.push(rest);
  }
}
