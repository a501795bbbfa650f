/**
 * Seams for the features that live inside the main screen but belong elsewhere (unread marks,
 * voice). Each defaults to doing nothing until its owner installs it.
 */
export interface NavigationHooks {
  /** A channel was clicked in the channel list: mark it read. */
  markChannelRead(channelId: string): void;
  /** A channel was clicked: a voice error left over from a failed join is cleared here. */
  channelClicked(channelId: string): void;
  /** Before leaving a community: leave voice first when the session is in one of these channels. */
  leaveVoiceIn(channelIds: readonly string[]): Promise<void>;
  /** Whether the channel list shows the unread dot on this text channel. */
  isUnread(channelId: string): boolean;
  /** Pending friend requests addressed to the user: the badge of the "Amigos" tile. */
  pendingFriendRequests(): number;
}

export function noopHooks(): NavigationHooks {
  return {
    markChannelRead: () => {},
    channelClicked: () => {},
    leaveVoiceIn: async () => {},
    isUnread: () => false,
    pendingFriendRequests: () => 0,
  };
}
