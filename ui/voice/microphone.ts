// The voice channel's microphone: the capture with the settings' options, its replacement when they
// change, whether its track sends, and the audio processing context its analysers run in. What it
// opens ends with release(); a capture that arrives after a release is stopped at once.
import { acquireMicrophone, type CaptureAudio } from './audio-devices';
import type { AudioSettings } from './audio-settings.svelte';
import { stopTracks } from './media-tracks';
import { microphoneTrackEnabled } from './mute-rules';
import type { AudioElementLike } from './peer-connection';
import { ANALYSER_FFT_SIZE } from './speaking';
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

/** A capture, or the failure text; 'released' when the session that asked has ended meanwhile. */
export type Capture = { stream: MediaStream } | { errorText: string } | 'released';

export class Microphone {
  #stream: MediaStream | null = null;
  #context: AudioContextLike | null = null;
  #local: AnalyserPair | null = null;
  // Raised by every release: a capture asked for before it belongs to nobody.
  #lifetime = 0;
  #muted = false;
  #pttHeld = false;

  constructor(
    private readonly settings: AudioSettings,
    private readonly platform: MediaPlatform,
  ) {}

  get stream(): MediaStream | null {
    return this.#stream;
  }

  async open(): Promise<Capture> {
    const capture = await this.#capture();
    if (capture === 'released' || 'errorText' in capture) return capture;
    stopTracks(this.#stream);
    this.#use(capture.stream);
    return capture;
  }

  /**
   * New options or device: the fresh track goes onto the peers' audio senders (no renegotiation)
   * before the old capture stops. A failure keeps the old capture.
   */
  async reacquire(replaceOnPeers: (track: MediaStreamTrack) => Promise<void>): Promise<Capture> {
    const lifetime = this.#lifetime;
    const capture = await this.#capture();
    if (capture === 'released' || 'errorText' in capture) return capture;
    const track = capture.stream.getAudioTracks()[0];
    if (track) await replaceOnPeers(track);
    if (lifetime !== this.#lifetime) {
      stopTracks(capture.stream);
      return 'released';
    }
    const old = this.#stream;
    this.#use(capture.stream);
    stopTracks(old);
    return capture;
  }

  async #capture(): Promise<Capture> {
    const lifetime = this.#lifetime;
    const { settings } = this;
    const result = await acquireMicrophone(this.platform.captureAudio, {
      inputDeviceId: settings.inputDeviceId,
      echoCancellation: settings.echoCancellation,
      noiseSuppression: settings.noiseSuppression,
    });
    if (result.forgotInput) settings.forgetInput();
    if (lifetime !== this.#lifetime) {
      stopTracks(result.stream);
      return 'released';
    }
    return result.stream ? { stream: result.stream } : { errorText: result.errorText ?? '' };
  }

  #use(stream: MediaStream): void {
    this.#detachLocal();
    this.#stream = stream;
    this.#local = this.analyserFor(stream);
    this.#applySending();
  }

  /** Mute and push-to-talk decide whether the track sends; a replacement capture follows the same. */
  applySending(muted: boolean, pttHeld: boolean): void {
    this.#muted = muted;
    this.#pttHeld = pttHeld;
    this.#applySending();
  }

  #applySending(): void {
    const track = this.#stream?.getAudioTracks()[0];
    if (track) track.enabled = microphoneTrackEnabled(this.#muted, this.settings.pttEnabled, this.#pttHeld);
  }

  /** What the speaking detector reads of the own voice. */
  localLevel(): { analyser: LevelSource; trackEnabled: boolean } | null {
    const track = this.#stream?.getAudioTracks()[0];
    return this.#local && track ? { analyser: this.#local.analyser, trackEnabled: track.enabled } : null;
  }

  /** A source feeding an analyser, never the speakers; null when audio processing is unavailable. */
  analyserFor(stream: MediaStream): AnalyserPair | null {
    try {
      this.#context ??= this.platform.createAudioContext();
      const context = this.#context;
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

  #detachLocal(): void {
    try {
      this.#local?.source.disconnect();
    } catch {
      // Already disconnected.
    }
    this.#local = null;
  }

  /** Ends the capture and the context; resolves once the context has closed. */
  release(): Promise<void> {
    this.#lifetime++;
    this.#detachLocal();
    stopTracks(this.#stream);
    this.#stream = null;
    this.#muted = this.#pttHeld = false;
    const context = this.#context;
    this.#context = null;
    return context ? context.close().catch(() => {}) : Promise.resolve();
  }
}
