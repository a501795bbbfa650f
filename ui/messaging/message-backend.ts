// The backend operations of one message view, as outcomes; unit tests use a fake of the same.
import type { Backend } from '$lib/backend/client';
import { openRealtimeChannel, type ChannelHandle } from '$lib/backend/channels';
import { nothing, outcome, type Outcome } from '$lib/backend/outcome';
import { DM_MESSAGE_COLUMNS, MESSAGE_COLUMNS } from '$lib/backend/rows';
import { upload, type UploadProgress } from '$lib/backend/upload';
import { PAGE_SIZE, type MessageRecord } from './message-list';
import type { MessageSource } from './message-source';
import type { ReactionRecord } from './reactions';

/** What the composer sends; the author and the channel are added by the backend call. */
export interface NewMessage {
  content: string;
  attachment_url: string | null;
  attachment_name: string | null;
  attachment_type: string | null;
}

export interface MessageBackend {
  readonly source: MessageSource;
  /** Newest first, at most a page; only rows older than `before` when given. */
  historyPage(channelId: string, before?: string): Promise<Outcome<MessageRecord[]>>;
  reactionsOf(messageIds: readonly string[]): Promise<Outcome<ReactionRecord[]>>;
  insert(channelId: string, authorId: string, message: NewMessage): Promise<Outcome<null>>;
  updateContent(messageId: string, content: string, editedAt: string): Promise<Outcome<null>>;
  remove(messageId: string): Promise<Outcome<null>>;
  addReaction(record: ReactionRecord): Promise<Outcome<null>>;
  removeReaction(record: ReactionRecord): Promise<Outcome<null>>;
  /** The public URL of the stored file and the content type it is served with. */
  upload(channelId: string, file: File, onProgress?: UploadProgress): Promise<Outcome<{ url: string; type: string }>>;
  openChannel(name: string): ChannelHandle;
}

const NEWEST_FIRST = { ascending: false };

export function supabaseMessageBackend(db: Backend, source: MessageSource): MessageBackend {
  return {
    source,
    async historyPage(channelId, before) {
      // One branch per table: the typed client checks each table's own column names.
      if (source.table === 'messages') {
        const page = db.from('messages').select(MESSAGE_COLUMNS).eq('channel_id', channelId);
        const answer = await (before === undefined ? page : page.lt('created_at', before)).order('created_at', NEWEST_FIRST).limit(PAGE_SIZE);
        return outcome(answer, (rows) => rows ?? []);
      }
      const page = db.from('dm_messages').select(DM_MESSAGE_COLUMNS).eq('dm_channel_id', channelId);
      const answer = await (before === undefined ? page : page.lt('created_at', before)).order('created_at', NEWEST_FIRST).limit(PAGE_SIZE);
      return outcome(answer, (rows) => rows ?? []);
    },
    async reactionsOf(messageIds) {
      if (messageIds.length === 0) return { data: [], error: null };
      const answer = await db.from('message_reactions').select('message_id, profile_id, emoji').in('message_id', [...messageIds]);
      return outcome(answer, (rows) => rows ?? []);
    },
    async insert(channelId, authorId, message) {
      const row = { ...message, author_id: authorId };
      const answer = await (source.table === 'messages'
        ? db.from('messages').insert({ ...row, channel_id: channelId })
        : db.from('dm_messages').insert({ ...row, dm_channel_id: channelId }));
      return outcome(answer, nothing);
    },
    async updateContent(messageId, content, editedAt) {
      return outcome(await db.from(source.table).update({ content, edited_at: editedAt }).eq('id', messageId), nothing);
    },
    async remove(messageId) {
      return outcome(await db.from(source.table).delete().eq('id', messageId), nothing);
    },
    async addReaction(record) {
      return outcome(await db.from('message_reactions').insert(record), nothing);
    },
    async removeReaction({ message_id, profile_id, emoji }) {
      const answer = await db.from('message_reactions').delete().eq('message_id', message_id).eq('profile_id', profile_id).eq('emoji', emoji);
      return outcome(answer, nothing);
    },
    upload: (channelId, file, onProgress) => upload(source.uploadFolder, channelId, file, onProgress),
    openChannel: (name) => openRealtimeChannel(name),
  };
}
