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
}

export function noopHooks(): NavigationHooks {
  return {
    markChannelRead: () => {},
    channelClicked: () => {},
    leaveVoiceIn: async () => {},
  };
}
