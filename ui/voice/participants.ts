import type { Participant, PresenceState } from './voice-types';

const collator = new Intl.Collator('pt-BR');

export interface RebuiltParticipants {
  participants: Participant[];
  /** Others who were not in the previous list. */
  newcomers: string[];
}

/** One entry per user from the newest presence of each key; own entry first, the rest in pt-BR order. */
export function rebuildParticipants(state: PresenceState, previous: readonly Participant[], ownId: string | null): RebuiltParticipants {
  const list: Participant[] = [];
  const seen = new Set<string>();
  for (const entries of Object.values(state)) {
    const newest = entries[entries.length - 1];
    const userId = newest?.user_id;
    if (!userId || seen.has(userId)) continue;
    seen.add(userId);
    list.push({
      user_id: userId,
      username: newest.username || userId.slice(0, 8),
      muted: !!newest.muted,
      sharing: !!newest.sharing,
    });
  }
  const before = new Set(previous.map((p) => p.user_id));
  const newcomers = list.filter((p) => p.user_id !== ownId && !before.has(p.user_id)).map((p) => p.user_id);
  list.sort((a, b) => {
    if (a.user_id === ownId) return -1;
    if (b.user_id === ownId) return 1;
    return collator.compare(a.username, b.username);
  });
  return { participants: list, newcomers };
}
