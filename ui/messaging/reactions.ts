// Reaction records, their per-message summary and the echo de-duplication rule.

export const REACTION_SET = ['👍', '❤️', '😂', '😮', '😢', '🎉', '🙏', '🔥'] as const;

export interface ReactionRecord {
  message_id: string;
  profile_id: string;
  emoji: string;
}

export interface ReactionSummary {
  emoji: string;
  count: number;
  mine: boolean;
}

export function sameReaction(a: ReactionRecord, b: ReactionRecord): boolean {
  return a.message_id === b.message_id && a.profile_id === b.profile_id && a.emoji === b.emoji;
}

/** Summaries in the order each emoji first occurs in the reaction list. */
export function summarise(reactions: readonly ReactionRecord[], messageId: string, me: string | null): ReactionSummary[] {
  return summariseAll(reactions.filter((r) => r.message_id === messageId), me).get(messageId) ?? [];
}

/** Summaries of every message at once, for rendering a long list in one pass. */
export function summariseAll(reactions: readonly ReactionRecord[], me: string | null): Map<string, ReactionSummary[]> {
  const out = new Map<string, Map<string, ReactionSummary>>();
  for (const r of reactions) {
    let perMessage = out.get(r.message_id);
    if (!perMessage) out.set(r.message_id, (perMessage = new Map()));
    let s = perMessage.get(r.emoji);
    if (!s) perMessage.set(r.emoji, (s = { emoji: r.emoji, count: 0, mine: false }));
    s.count += 1;
    if (me !== null && r.profile_id === me) s.mine = true;
  }
  return new Map([...out].map(([id, m]) => [id, [...m.values()]]));
}

/** Live INSERT: kept only for listed messages and when not already held (absorbs our own echo). */
export function applyReactionInsert(
  reactions: readonly ReactionRecord[],
  row: ReactionRecord,
  listedIds: ReadonlySet<string>,
): readonly ReactionRecord[] {
  if (!listedIds.has(row.message_id)) return reactions;
  if (reactions.some((r) => sameReaction(r, row))) return reactions;
  return [...reactions, row];
}

export function applyReactionDelete(reactions: readonly ReactionRecord[], old: ReactionRecord): readonly ReactionRecord[] {
  return reactions.some((r) => sameReaction(r, old)) ? reactions.filter((r) => !sameReaction(r, old)) : reactions;
}

/** Adds records not already held, keeping the order (used after loading older pages). */
export function mergeReactions(held: readonly ReactionRecord[], incoming: readonly ReactionRecord[]): readonly ReactionRecord[] {
  const key = (r: ReactionRecord) => `${r.message_id}\u0000${r.profile_id}\u0000${r.emoji}`;
  const seen = new Set(held.map(key));
  const added = incoming.filter((r) => {
    const k = key(r);
    if (seen.has(k)) return false;
    seen.add(k);
    return true;
  });
  return added.length ? [...held, ...added] : held;
}

/** The local half of a toggle: what the list becomes and which write follows. */
export function toggleReaction(
  reactions: readonly ReactionRecord[],
  record: ReactionRecord,
): { next: readonly ReactionRecord[]; write: 'insert' | 'delete' } {
  if (reactions.some((r) => sameReaction(r, record))) {
    return { next: reactions.filter((r) => !sameReaction(r, record)), write: 'delete' };
  }
  return { next: [...reactions, record], write: 'insert' };
}

/** Takes back a toggle whose write failed: removes the record it added, or restores the one it removed. */
export function undoToggle(
  reactions: readonly ReactionRecord[],
  record: ReactionRecord,
  write: 'insert' | 'delete',
): readonly ReactionRecord[] {
  const held = reactions.some((r) => sameReaction(r, record));
  if (write === 'insert') return held ? reactions.filter((r) => !sameReaction(r, record)) : reactions;
  return held ? reactions : [...reactions, record];
}
