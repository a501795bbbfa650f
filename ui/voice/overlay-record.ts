// The plain record the overlay window mirrors, derived from the voice session.
import { initialsOf } from '../shared/initials';
import { colorFromId } from '../shared/palette';
import type { OverlayRecord } from '../host/bridge-events';
import type { Participant } from './voice-types';

export function overlayRecord(state: { channelName: string; muted: boolean; participants: readonly Participant[]; speaking: readonly string[] }): OverlayRecord {
  return {
    channel: state.channelName,
    muted: state.muted,
    people: state.participants.map((p) => ({
      id: p.user_id,
      name: p.username,
      initial: initialsOf(p.username),
      color: colorFromId(p.user_id),
      muted: p.muted,
      speaking: state.speaking.includes(p.user_id),
    })),
  };
}
