// The messaging services of the main page: the channel view that follows the selected
// channel, unread marks, the notification permission and the reactions to a live insert.
import { untrack } from 'svelte';
import { account } from '../accounts/session.svelte';
import { backend } from '../backend/client';
import { supabaseMessageBackend } from './message-backend';
import { CHANNEL_MESSAGES } from './message-source';
import { MessageView } from './message-view.svelte';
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
  readonly myDisplayName: string;
  displayNameOf(userId: string): string;
  readonly hooks: {
    markChannelRead(channelId: string): void;
    isUnread(channelId: string): boolean;
  };
}

export interface Messaging {
  /** The selected channel's view; layouts show it, none owns it. */
  readonly channelView: MessageView;
  stop(): void;
}

let navigation: NavigationView | null = null;

export const unread = new UnreadTracker(
  () => navigation?.selectedChannelId ?? null,
  () => account.userId,
);

/**
 * Called once from the main screen's set-up: asks for the notification permission, puts the
 * unread marks behind the channel list's hooks, keeps the unread subscription on the selected
 * community's text channels and the channel view on the selected channel, whichever layout
 * is on screen. `stop` undoes all of it.
 */
export function startMessaging(nav: NavigationView): Messaging {
  navigation = nav;
  nav.hooks.markChannelRead = (channelId) => unread.markRead(channelId);
  nav.hooks.isUnread = (channelId) => unread.has(channelId);
  void requestNotificationPermission();
  const channelView = new MessageView(supabaseMessageBackend(backend, CHANNEL_MESSAGES), {
    me: () => account.userId,
    myDisplayName: () => nav.myDisplayName,
    onOpened: (id) => unread.markRead(id),
    onInsert: (row, channelId) => channelInsert(row, channelId),
  });
  const stopFollowing = $effect.root(() => {
    $effect(() => {
      const serverId = nav.selectedServerId;
      const ids = nav.textChannels.map((c) => c.id);
      unread.follow(serverId, ids);
    });
    $effect(() => {
      const channelId = nav.selectedChannelId;
      untrack(() => channelView.feed.follow(channelId));
    });
  });
  return {
    channelView,
    stop() {
      stopFollowing();
      channelView.destroy();
      unread.leave();
      if (navigation === nav) navigation = null;
    },
  };
}

/** A live insert of the open channel: mark read, notify, sound. */
function channelInsert(row: MessageRecord, channelId: string): void {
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
