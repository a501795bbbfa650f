// The messaging services of the main page: the channel view that follows the selected
// channel, unread marks, the notification permission and the reactions to a live insert.
import { untrack } from 'svelte';
import { account } from '../accounts/session.svelte';
import { openLiveFeed } from '../backend/channels';
import { backend } from '../backend/client';
import { sessionRenewals } from '../backend/session-renewal';
import { supabaseDirectChannels } from './direct-channels';
import { DirectConversation } from './direct-conversation.svelte';
import { friends } from './friends-service.svelte';
import { noConversation } from './friends.svelte';
import { supabaseMessageBackend } from './message-backend';
import { CHANNEL_MESSAGES, DIRECT_MESSAGES } from './message-source';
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
  showFriends(): void;
  readonly hooks: {
    markChannelRead(channelId: string): void;
    isUnread(channelId: string): boolean;
  };
}

export interface Messaging {
  /** The selected channel's view; layouts show it, none owns it. */
  readonly channelView: MessageView;
  /** The direct conversation the friends list opens; it lives as long as the page. */
  readonly conversation: DirectConversation;
  stop(): void;
}

let navigation: NavigationView | null = null;

/** Newest first: a catch-up needs the newest row of each channel most. */
const UNREAD_CATCH_UP_ROWS = 200;

export const unread = new UnreadTracker({
  selectedChannelId: () => navigation?.selectedChannelId ?? null,
  me: () => account.userId,
  openFeed: openLiveFeed,
  async insertsSince(channelIds, since) {
    const answer = await backend
      .from('messages')
      .select('channel_id, author_id, created_at')
      .in('channel_id', [...channelIds])
      .gt('created_at', since)
      .order('created_at', { ascending: false })
      .limit(UNREAD_CATCH_UP_ROWS);
    return answer.data ?? [];
  },
});

/**
 * Called once from the main screen's set-up: asks for the notification permission, puts the
 * unread marks behind the channel list's hooks, keeps the unread subscription on the selected
 * community's text channels and the channel view on the selected channel, whichever layout
 * is on screen, and installs the direct conversation behind the friends list. `stop` undoes
 * all of it.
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
  const conversation = new DirectConversation({
    channels: supabaseDirectChannels(backend),
    messages: supabaseMessageBackend(backend, DIRECT_MESSAGES),
    me: () => account.userId,
    ensureProfile: (id) => friends.ensureProfile(id),
    showFriends: () => nav.showFriends(),
  });
  friends.conversation = conversation;
  const offRenewal = sessionRenewals.on('renewed', () => {
    channelView.feed.renew();
    conversation.view.feed.renew();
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
    conversation,
    stop() {
      stopFollowing();
      offRenewal();
      channelView.destroy();
      if (friends.conversation === conversation) friends.conversation = noConversation();
      conversation.destroy();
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
