// Mute, deafen and push-to-talk decide together whether the microphone track sends.

export interface MuteState {
  muted: boolean;
  deafened: boolean;
}

/** Unmuting also undeafens. */
export function afterToggleMute(state: MuteState): MuteState {
  const muted = !state.muted;
  return { muted, deafened: muted ? state.deafened : false };
}

/** Deafening also mutes; undeafening leaves the microphone muted. */
export function afterToggleDeafen(state: MuteState): MuteState {
  const deafened = !state.deafened;
  return { muted: deafened ? true : state.muted, deafened };
}

export function microphoneTrackEnabled(muted: boolean, pttEnabled: boolean, pttHeld: boolean): boolean {
  return !muted && (!pttEnabled || pttHeld);
}
