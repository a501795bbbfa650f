// The messaging services of the main page: unread marks, the notification permission,
// and the channel view's reactions to a live insert.
import { account } from '../accounts/session.svelte';
import { notificationFor } from './notification-rule';
import { notificationsPermitted, requestNotificationPermission, showNotification } from './notifications';
import { hasWindowFocus, sounds } from './sounds.svelte';
import { UnreadTracker } from './unread-tracker.svelte';
import type { MessageRecord } from './message-list';

/** What the messaging services read from the main screen's navigation state. */
export interface NavigationView {
  readonly selectedServerId: string | null;
  readonly selectedChannelId: string | null;
  readonly textChannels: readonly { id: string }[];
  displayNameOf(userId: string): string;
  readonly hooks: {
    markChannelRead(channelId: string): void;
    isUnread(channelId: string): boolean;
  };
}

let navigation: NavigationView | null = null;

export const unread = new UnreadTracker(
  () => navigation?.selectedChannelId ?? null,
  () => account.userId,
);

/**
 * Called once from the main screen's set-up: asks for the notification permission, puts
 * the unread marks behind the channel list's hooks and keeps the unread subscription on
 * the selected community's text channels. Returns the teardown.
 */
export function startMessaging(nav: NavigationView): () => void {
  navigation = nav;
  nav.hooks.markChannelRead = (channelId) => unread.markRead(channelId);
  nav.hooks.isUnread = (channelId) => unread.has(channelId);
  void requestNotificationPermission();
  const stopFollowing = $effect.root(() => {
    $effect(() => {
      const serverId = nav.selectedServerId;
      const ids = nav.textChannels.map((c) => c.id);
      unread.follow(serverId, ids);
    });
  });
  return () => {
    stopFollowing();
    unread.leave();
    if (navigation === nav) navigation = null;
  };
}

/** A live insert of the open channel: mark read, notify, sound. */
export function channelInsert(row: MessageRecord, channelId: string): void {
  if (navigation?.selectedChannelId === channelId) unread.markRead(channelId);
  const me = account.userId;
  const focused = hasWindowFocus();
  const note = notificationFor(row, {
    me,
    permitted: notificationsPermitted(),
    windowFocused: focused,
    displayNameOf: (id) => navigation?.displayNameOf(id) ?? id.slice(0, 8),
  });
  if (note) showNotification(note.title, note.body);
  if (row.author_id !== me) sounds.message(focused);
}
