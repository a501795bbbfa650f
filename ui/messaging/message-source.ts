// What differs between the channel view and the direct-message view; everything else is shared.
import type { UploadFolder } from '$lib/backend/object-path';

export interface MessageSource {
  table: 'messages' | 'dm_messages';
  /** Realtime channel name prefix. */
  channelPrefix: 'messages:' | 'dm:';
  uploadFolder: UploadFolder;
  /** Reactions on `message_reactions`, and typing notices. */
  reactions: boolean;
  typing: boolean;
}

export const CHANNEL_MESSAGES: MessageSource = {
  table: 'messages',
  channelPrefix: 'messages:',
  uploadFolder: 'attachments',
  reactions: true,
  typing: true,
};

export const DIRECT_MESSAGES: MessageSource = {
  table: 'dm_messages',
  channelPrefix: 'dm:',
  uploadFolder: 'dm_attachments',
  reactions: false,
  typing: false,
};
