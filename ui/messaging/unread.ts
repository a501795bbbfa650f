// Unread marks: last-read times per channel and the rule for a live insert elsewhere.
import { readText, writeText } from '../shared/local-store';

export const LAST_READ_KEY_PREFIX = 'kivoro.lastRead.';

export interface UnreadCandidate {
  channel_id: string;
  author_id: string;
  created_at: string;
}

export function storeLastRead(channelId: string, now: Date = new Date()): void {
  writeText(LAST_READ_KEY_PREFIX + channelId, now.toISOString());
}

export function readLastRead(channelId: string): string | null {
  return readText(LAST_READ_KEY_PREFIX + channelId);
}

/**
 * Both times are ISO-8601 UTC texts, so plain text order is time order; a row at
 * or before the stored last-read time leaves no mark.
 */
export function marksUnread(
  row: UnreadCandidate,
  selectedChannelId: string | null,
  me: string | null,
  lastRead: string | null,
): boolean {
  if (row.channel_id === selectedChannelId) return false;
  if (me !== null && row.author_id === me) return false;
  if (lastRead !== null && row.created_at <= lastRead) return false;
  return true;
}

/** The `channel_id=in.(…)` filter of the unread subscription (text channels only). */
export function unreadFilter(textChannelIds: readonly string[]): string {
  return `channel_id=in.(${textChannelIds.join(',')})`;
}
