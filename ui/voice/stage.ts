// Who is on the screen-share stage and what it shows; pure, so the fallbacks are easy to pin down.
import type { Participant } from './voice-types';

/** Participants sharing, in list order: the own flag is the local one, the others' come from presence. */
export function sharersOf(participants: readonly Participant[], ownId: string | null, localSharing: boolean): Participant[] {
  return participants.filter((p) => (p.user_id === ownId ? localSharing : p.sharing));
}

/** The chosen sharer while still sharing, else the first one; the choice itself is kept for when they share again. */
export function focusedEntry(sharers: readonly Participant[], focusedSharer: string | null): Participant | null {
  return sharers.find((p) => p.user_id === focusedSharer) ?? sharers[0] ?? null;
}

/** The own share comes from the local capture, never back over the network. */
export function stageStream(
  focused: Participant | null,
  ownId: string | null,
  localScreen: MediaStream | null,
  remoteVideo: ReadonlyMap<string, MediaStream>,
): MediaStream | null {
  if (!focused) return null;
  return focused.user_id === ownId ? localScreen : (remoteVideo.get(focused.user_id) ?? null);
}

export const sharerName = (person: Participant, ownId: string | null) => (person.user_id === ownId ? `${person.username} (você)` : person.username);

export const stageCaption = (person: Participant, ownId: string | null) => `${sharerName(person, ownId)} está compartilhando a tela`;

export const shareButtonLabel = (sharing: boolean) => (sharing ? 'Parar de compartilhar a tela' : 'Compartilhar a tela');
