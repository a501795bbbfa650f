// One message view, written once: the channel view and the direct-message view are two
// instances with their own table, channel name and options.
import { tick } from 'svelte';
import type { RealtimeChannel } from '@supabase/supabase-js';
import { backend } from '../backend/client';
import { closeChannel } from '../backend/channels';
import { openFreshChannel } from './fresh-channel';
import { acceptFile, type AttachmentState } from './attachment';
import { DeleteArming } from './delete-arming';
import {
  PAGE_SIZE,
  LOAD_OLDER_THRESHOLD_PX,
  applyLiveEvent,
  hasMoreAfterPage,
  keptScrollTop,
  pageToList,
  prependOlder,
  type LiveMessageEvent,
  type MessageRecord,
} from './message-list';
import {
  applyReactionDelete,
  applyReactionInsert,
  mergeReactions,
  summariseAll,
  toggleReaction,
  type ReactionRecord,
  type ReactionSummary,
} from './reactions';
import { TypingThrottle, TypingTracker, type TypingEntry } from './typing';
import { uploadFile, type UploadFolder } from '../backend/upload';

export const RECONNECT_DELAY_MS = 3000;
export const RECONNECTING_TEXT = 'Reconectando…';

export interface MessageViewOptions<T extends MessageRecord> {
  table: 'messages' | 'dm_messages';
  /** Column list of history reads. */
  columns: string;
  /** Column that ties a row to its channel (`channel_id`, `dm_channel_id`). */
  channelColumn: string;
  /** Realtime channel name prefix (`messages:`, `dm:`). */
  channelPrefix: string;
  uploadFolder: UploadFolder;
  /** Reactions on `message_reactions`, and typing notices. */
  reactions: boolean;
  typing: boolean;
  /** The signed-in user's id, or null. */
  me: () => string | null;
  /** Name sent with typing notices. */
  myDisplayName?: () => string;
  /** Extra bindings (e.g. call signalling) added after the message bindings. */
  bindExtra?: (channel: RealtimeChannel) => void;
  /** After history was asked for (also when it failed). */
  onOpened?: (channelId: string) => void;
  /** Every live insert as it arrives. */
  onInsert?: (row: T) => void;
}

type ChangePayload<R> = { eventType: 'INSERT' | 'UPDATE' | 'DELETE'; new: R; old: Partial<R> };

// One throttle for the whole page: a notice in one channel holds back the next channel's.
const typingThrottle = new TypingThrottle();

export class MessageView<T extends MessageRecord = MessageRecord> {
  channelId = $state<string | null>(null);
  messages = $state.raw<readonly T[]>([]);
  reactions = $state.raw<readonly ReactionRecord[]>([]);
  moreHistory = $state(true);
  loadingOlder = $state(false);
  editingId = $state<string | null>(null);
  editText = $state('');
  deleteArmedId = $state<string | null>(null);
  pickerMessageId = $state<string | null>(null);
  typingEntries = $state.raw<TypingEntry[]>([]);
  syncNote = $state('');
  composerText = $state('');
  attachment = $state.raw<AttachmentState>({ file: null, error: '' });
  /** Set by load older so the next list change keeps the scroll position. */
  skipNextScroll = false;

  /** Pills of every listed message, computed in one pass over the reaction list. */
  reactionSummaries: Map<string, ReactionSummary[]>;

  private current: RealtimeChannel | null = null;
  /** Counts opens and clears, so an open that awaited an older one's leave can tell it is stale. */
  private generation = 0;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  /** Live message and reaction events held back while the history page is on its way. */
  private pending: Array<() => void> | null = null;
  private readonly arming = new DeleteArming((id) => (this.deleteArmedId = id));
  private readonly typing = new TypingTracker((entries) => (this.typingEntries = entries));

  constructor(private readonly options: MessageViewOptions<T>) {
    this.reactionSummaries = $derived(summariseAll(this.reactions, this.options.me()));
  }

  /**
   * Opens a channel. The realtime channel is joined first and the history asked for once
   * it is subscribed, so a message written while the channel opens arrives either in the
   * page or as an event (a listed id is ignored), never in neither.
   */
  async open(channelId: string): Promise<void> {
    const changed = channelId !== this.channelId;
    const generation = ++this.generation;
    this.leaveCurrent();
    this.syncNote = '';
    this.moreHistory = true;
    this.editingId = null;
    this.editText = '';
    this.arming.disarm();
    this.pickerMessageId = null;
    this.typing.reset();
    this.channelId = channelId;
    if (changed) {
      this.messages = [];
      this.reactions = [];
    }
    this.pending = [];

    const channel = await openFreshChannel(this.options.channelPrefix + channelId);
    if (generation !== this.generation) return;
    this.bind(channel, channelId);
    this.current = channel;
    let historyAsked = false;
    const askHistory = () => {
      if (historyAsked) return;
      historyAsked = true;
      void this.loadHistory(channelId, channel);
    };
    channel.subscribe((status) => {
      if (this.current !== channel) return;
      if (status === 'SUBSCRIBED') {
        this.syncNote = '';
        askHistory();
        return;
      }
      if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT' || status === 'CLOSED') {
        // Without live events the page is still worth showing until the reopen.
        askHistory();
        this.syncNote = RECONNECTING_TEXT;
        this.scheduleReconnect(channelId);
      }
    });
  }

  clear(): void {
    this.generation++;
    this.leaveCurrent();
    this.channelId = null;
    this.pending = null;
    this.messages = [];
    this.reactions = [];
    this.editingId = null;
    this.arming.disarm();
    this.pickerMessageId = null;
    this.typing.reset();
    this.syncNote = '';
  }

  get hasReactions(): boolean {
    return this.options.reactions;
  }

  /** Page teardown. */
  destroy(): void {
    this.clear();
  }

  private leaveCurrent(): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
    const previous = this.current;
    this.current = null; // its CLOSED report must not count
    if (previous) void closeChannel(previous).catch(() => {});
  }

  private scheduleReconnect(channelId: string): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      if (this.channelId === channelId) void this.open(channelId);
    }, RECONNECT_DELAY_MS);
  }

  private bind(channel: RealtimeChannel, channelId: string): void {
    const { table, channelColumn } = this.options;
    const filter = `${channelColumn}=eq.${channelId}`;
    for (const event of ['INSERT', 'UPDATE', 'DELETE'] as const) {
      channel.on('postgres_changes', { event, schema: 'public', table, filter }, (payload) =>
        this.onMessageChange(channel, payload as unknown as ChangePayload<T>),
      );
    }
    if (this.options.reactions) {
      channel.on('postgres_changes', { event: '*', schema: 'public', table: 'message_reactions' }, (payload) =>
        this.whenCurrent(channel, () => this.onReactionChange(payload as unknown as ChangePayload<ReactionRecord>)),
      );
    }
    if (this.options.typing) {
      channel.on('broadcast', { event: 'typing' }, ({ payload }) => {
        if (this.current === channel) this.typing.receive(payload, this.options.me());
      });
    }
    this.options.bindExtra?.(channel);
  }

  /** Runs `apply` now, or after the history page when one is on its way. */
  private whenCurrent(channel: RealtimeChannel, apply: () => void): void {
    if (this.current !== channel) return;
    if (this.pending) this.pending.push(apply);
    else apply();
  }

  private onMessageChange(channel: RealtimeChannel, payload: ChangePayload<T>): void {
    if (this.current !== channel) return;
    let event: LiveMessageEvent<T>;
    if (payload.eventType === 'INSERT') event = { kind: 'INSERT', row: payload.new };
    else if (payload.eventType === 'UPDATE') event = { kind: 'UPDATE', row: payload.new };
    else if (payload.eventType === 'DELETE' && typeof payload.old?.id === 'string') event = { kind: 'DELETE', id: payload.old.id };
    else return;
    this.whenCurrent(channel, () => {
      this.messages = applyLiveEvent(this.messages, event);
      if (event.kind === 'DELETE') {
        const gone = event.id;
        if (this.reactions.some((r) => r.message_id === gone)) this.reactions = this.reactions.filter((r) => r.message_id !== gone);
      }
    });
    if (event.kind === 'INSERT') this.options.onInsert?.(event.row);
  }

  private onReactionChange(payload: ChangePayload<ReactionRecord>): void {
    if (payload.eventType === 'INSERT') {
      const { message_id, profile_id, emoji } = payload.new;
      const listed = new Set(this.messages.map((m) => m.id));
      this.reactions = applyReactionInsert(this.reactions, { message_id, profile_id, emoji }, listed);
    } else if (payload.eventType === 'DELETE') {
      const { message_id, profile_id, emoji } = payload.old;
      if (message_id === undefined || profile_id === undefined || emoji === undefined) return;
      this.reactions = applyReactionDelete(this.reactions, { message_id, profile_id, emoji });
    }
  }

  private historyQuery(channelId: string) {
    return backend
      .from(this.options.table)
      .select(this.options.columns)
      .eq(this.options.channelColumn, channelId)
      .order('created_at', { ascending: false })
      .limit(PAGE_SIZE);
  }

  private async reactionsOf(ids: string[]): Promise<ReactionRecord[] | null> {
    if (!this.options.reactions || ids.length === 0) return [];
    const { data, error } = await backend.from('message_reactions').select('message_id, profile_id, emoji').in('message_id', ids);
    return error ? null : (data as ReactionRecord[]);
  }

  private async loadHistory(channelId: string, channel: RealtimeChannel): Promise<void> {
    const { data, error } = await this.historyQuery(channelId);
    if (this.current !== channel) return;
    if (error || !data) {
      this.reactions = [];
    } else {
      const rows = data as unknown as T[];
      // Shown at once; the reactions follow in a second request.
      this.messages = pageToList(rows);
      this.moreHistory = hasMoreAfterPage(rows);
      const reactions = await this.reactionsOf(this.messages.map((m) => m.id));
      if (this.current !== channel) return;
      this.reactions = reactions ?? [];
    }
    // Events that came while the page and its reactions were away are replayed on top of them.
    const held = this.pending ?? [];
    this.pending = null;
    for (const apply of held) apply();
    this.options.onOpened?.(channelId);
  }

  /** Scroll handler of the message list. */
  onScroll(list: HTMLElement): void {
    if (list.scrollTop < LOAD_OLDER_THRESHOLD_PX) void this.loadOlder(list);
  }

  async loadOlder(list: HTMLElement | null): Promise<void> {
    const channelId = this.channelId;
    const oldest = this.messages[0];
    if (!list || !oldest || !this.moreHistory || this.loadingOlder || channelId === null) return;
    this.loadingOlder = true;
    try {
      const { data, error } = await this.historyQuery(channelId).lt('created_at', oldest.created_at);
      if (error || !data || this.channelId !== channelId) return;
      const rows = data as unknown as T[];
      if (rows.length === 0) {
        this.moreHistory = false;
        return;
      }
      const before = { scrollHeight: list.scrollHeight, scrollTop: list.scrollTop };
      this.skipNextScroll = true;
      this.messages = prependOlder(this.messages, rows);
      this.moreHistory = hasMoreAfterPage(rows);
      void this.reactionsOf(rows.map((m) => m.id)).then((found) => {
        if (found && this.channelId === channelId) this.reactions = mergeReactions(this.reactions, found);
      });
      await tick();
      list.scrollTop = keptScrollTop(before, list.scrollHeight);
    } finally {
      this.loadingOlder = false;
    }
  }

  /** Input event of the composer. */
  typingNotice(): void {
    const me = this.options.me();
    if (!this.options.typing || me === null || this.channelId === null || !this.current) return;
    if (!typingThrottle.take()) return;
    this.broadcast('typing', { user_id: me, username: this.options.myDisplayName?.() ?? '' });
  }

  /**
   * Sends a broadcast on the open channel (typing notices; call signalling of the direct
   * view). Not acknowledged; while the channel is not joined (it is opening) the realtime
   * service's HTTP endpoint carries it. Returns false when no channel is open.
   */
  broadcast(event: string, payload: Record<string, unknown>): boolean {
    const channel = this.current;
    if (!channel) return false;
    const sent = channel.state === 'joined' ? channel.send({ type: 'broadcast', event, payload }) : channel.httpSend(event, payload);
    void sent.catch(() => {});
    return true;
  }

  acceptFile(file: File | null | undefined): void {
    if (file) this.attachment = acceptFile(this.attachment, file);
  }

  removeAttachment(): void {
    this.attachment = { file: null, error: '' };
  }

  async send(): Promise<void> {
    const me = this.options.me();
    const channelId = this.channelId;
    const text = this.composerText.trim();
    const file = this.attachment.file;
    if (me === null || channelId === null || (!text && !file)) return;
    let attachment_url: string | null = null;
    let attachment_name: string | null = null;
    let attachment_type: string | null = null;
    if (file) {
      attachment_url = await uploadFile(this.options.uploadFolder, channelId, file);
      if (attachment_url !== null) {
        attachment_name = file.name;
        attachment_type = file.type;
      }
    }
    // A failed upload without text sends nothing and keeps the file in the composer.
    if (!text && attachment_url === null) return;
    const message = { author_id: me, content: text, attachment_url, attachment_name, attachment_type };
    await (this.options.table === 'messages'
      ? backend.from('messages').insert({ ...message, channel_id: channelId })
      : backend.from('dm_messages').insert({ ...message, dm_channel_id: channelId }));
    // What was typed or attached while the message was on its way is the next message: keep it.
    if (this.composerText.trim() === text) this.composerText = '';
    if (this.attachment.file === file) this.removeAttachment();
  }

  startEdit(message: T): void {
    this.arming.disarm();
    this.editingId = message.id;
    this.editText = message.content ?? '';
  }

  cancelEdit(): void {
    this.editingId = null;
    this.editText = '';
  }

  async saveEdit(message: T): Promise<void> {
    const text = this.editText.trim();
    this.editingId = null;
    if (!text || text === message.content) return;
    await backend
      .from(this.options.table)
      .update({ content: text, edited_at: new Date().toISOString() })
      .eq('id', message.id);
  }

  editKey(event: KeyboardEvent, message: T): void {
    if (event.key === 'Enter') {
      event.preventDefault();
      void this.saveEdit(message);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      this.cancelEdit();
    }
  }

  deleteClick(message: T): void {
    if (this.arming.click(message.id)) void this.deleteRow(message.id);
  }

  private async deleteRow(id: string): Promise<void> {
    // Query builders are lazy: awaiting is what sends the request.
    await backend.from(this.options.table).delete().eq('id', id);
  }

  togglePicker(messageId: string): void {
    this.pickerMessageId = this.pickerMessageId === messageId ? null : messageId;
  }

  async toggleReaction(message: T, emoji: string): Promise<void> {
    const me = this.options.me();
    if (me === null) return;
    const record = { message_id: message.id, profile_id: me, emoji };
    const { next, write } = toggleReaction(this.reactions, record);
    this.reactions = next;
    const table = backend.from('message_reactions');
    if (write === 'insert') await table.insert(record);
    else await table.delete().eq('message_id', message.id).eq('profile_id', me).eq('emoji', emoji);
  }
}
