// The page's sound switch and the five named sounds other subsystems play.
import { readText, writeText } from '../shared/local-store';
import { JOIN_SOUND_VOLUME, SOUNDS, playTones, type ToneSpec } from './tones';

export const SOUNDS_MUTED_KEY = 'kivoro.soundsMuted';

export class SoundBoard {
  muted = $state(readText(SOUNDS_MUTED_KEY) === '1');

  toggle(): void {
    this.muted = !this.muted;
    writeText(SOUNDS_MUTED_KEY, this.muted ? '1' : '0');
  }

  private play(spec: ToneSpec): void {
    playTones(this.muted, spec.frequencies, spec.noteMs, spec.peakGain);
  }

  voiceJoined(): void {
    this.play(SOUNDS.voiceJoined);
  }

  voiceLeft(): void {
    this.play(SOUNDS.voiceLeft);
  }

  mute(): void {
    this.play(SOUNDS.mute);
  }

  /** Only while the window lacks the focus. */
  message(windowFocused: boolean = hasWindowFocus()): void {
    if (!windowFocused) this.play(SOUNDS.message);
  }

  /** The community's own join sound when it has one and it plays; the two-note chime otherwise. */
  participantJoined(joinSoundUrl: string | null | undefined): void {
    if (this.muted) return;
    if (!joinSoundUrl) return this.play(SOUNDS.participantJoinedFallback);
    try {
      const clip = new Audio(joinSoundUrl);
      clip.volume = JOIN_SOUND_VOLUME;
      clip.play().catch(() => this.play(SOUNDS.participantJoinedFallback));
    } catch {
      this.play(SOUNDS.participantJoinedFallback);
    }
  }
}

export function hasWindowFocus(): boolean {
  try {
    return typeof document !== 'undefined' && document.hasFocus();
  } catch {
    return false;
  }
}

export const sounds = new SoundBoard();
