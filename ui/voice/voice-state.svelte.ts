// The voice session's reactive record: what the views, the channel list and the overlay read.
// Only the session writes it; everything else gets the read-only view.
import type { ConnectionState, Participant } from './voice-types';

/** One participant's speaking mark, so a change re-renders only that participant's rows. */
class SpeakingMark {
  on = $state(false);
}

export class VoiceState {
  channelId = $state<string | null>(null);
  communityId = $state<string | null>(null);
  channelName = $state('');
  connection = $state<ConnectionState>('idle');
  errorText = $state('');
  participants = $state<Participant[]>([]);
  #speaking = $state.raw<readonly string[]>([]);
  readonly #marks = new Map<string, SpeakingMark>();
  connecting = $state<string[]>([]);
  muted = $state(false);
  deafened = $state(false);
  pttHeld = $state(false);
  reacquiring = $state(false);
  elapsedSeconds = $state(0);

  // Screen sharing keeps its fields here; the remote video streams come from the mesh.
  sharing = $state(false);
  shareError = $state('');
  localScreen = $state.raw<MediaStream | null>(null);
  remoteVideo = $state.raw<ReadonlyMap<string, MediaStream>>(new Map());
  focusedSharer = $state<string | null>(null);

  microphone = $state.raw<MediaStream | null>(null);

  /** Who is speaking now. Setting it flips only the marks that changed. */
  get speaking(): readonly string[] {
    return this.#speaking;
  }

  set speaking(ids: readonly string[]) {
    this.#speaking = ids;
    const now = new Set(ids);
    for (const [id, mark] of this.#marks) mark.on = now.has(id);
    for (const id of now) this.#mark(id).on = true;
  }

  isSpeaking(userId: string): boolean {
    return this.#mark(userId).on;
  }

  #mark(userId: string): SpeakingMark {
    let mark = this.#marks.get(userId);
    if (!mark) this.#marks.set(userId, (mark = new SpeakingMark()));
    return mark;
  }

  setConnecting(userId: string, flag: boolean): void {
    const present = this.connecting.includes(userId);
    if (flag && !present) this.connecting = [...this.connecting, userId];
    else if (!flag && present) this.connecting = this.connecting.filter((id) => id !== userId);
  }
}

/** What every module but the session sees of the voice state. */
export type VoiceView = Readonly<Omit<VoiceState, 'setConnecting'>>;
