// The live list of one message view: history, paging, live changes, reactions, typing and the
// connection note. One instance per view for the page's lifetime; it follows whatever channel
// it is told to open, whether or not a layout shows it.
import { tick } from 'svelte';
import type { RealtimeChannel, RealtimePostgresChangesPayload } from '@supabase/supabase-js';
import type { ChannelHandle } from '$lib/backend/channels';
import type { MessageBackend } from './message-backend';
import {
  LOAD_OLDER_THRESHOLD_PX,
  applyLiveEvent,
  hasMoreAfterPage,
  keepUnchanged,
  keptScrollTop,
  olderThan,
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
  undoToggle,
  type ReactionRecord,
  type ReactionSummary,
} from './reactions';
import { TypingThrottle, TypingTracker, type TypingEntry } from './typing';

export const RECONNECT_DELAY_MS = 3000;
export const RECONNECTING_TEXT = 'Reconectando…';

export interface FeedHooks {
  /** The signed-in user's id, or null. */
  me: () => string | null;
  /** Name sent with typing notices. */
  myDisplayName?: () => string;
  /** Every open, reconnects included, before anything is asked for. */
  onOpening?: () => void;
  /** After history was asked for (also when it failed). */
  onOpened?: (channelId: string) => void;
  /** Every live insert as it arrives. */
  onInsert?: (row: MessageRecord, channelId: string) => void;
  /** Extra bindings (e.g. call signalling) added after the message bindings. */
  bindExtra?: (channel: RealtimeChannel) => void;
}

// One throttle for the whole page: a notice in one channel holds back the next channel's.
const typingThrottle = new TypingThrottle();

export class MessageFeed {
  channelId = $state<string | null>(null);
  messages = $state.raw<readonly MessageRecord[]>([]);
  reactions = $state.raw<readonly ReactionRecord[]>([]);
  moreHistory = $state(true);
  loadingOlder = $state(false);
  typingEntries = $state.raw<TypingEntry[]>([]);
  syncNote = $state('');
  /** Set by load older so the next list change keeps the scroll position. */
  skipNextScroll = false;

  /** Pills of every listed message, computed in one pass over the reaction list. */
  reactionSummaries: Map<string, ReactionSummary[]>;

  private current: RealtimeChannel | null = null;
  private currentHandle: ChannelHandle | null = null;
  /** The channel last left and the id it followed: broadcasts go out through it while a reopen waits. */
  private left: { channel: RealtimeChannel; channelId: string | null } | null = null;
  /** Broadcasts asked for while the open channel id has no channel yet; sent once it has one. */
  private unsent: { event: string; payload: Record<string, unknown> }[] = [];
  /** Counts opens and clears, so an open that awaited an older one's leave can tell it is stale. */
  private generation = 0;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  /** Live message and reaction events held back while a history page is on its way. */
  private pending: Array<() => void> | null = null;
  /** Counts history loads; only the newest one applies its page and replays what was held. */
  private historyLoads = 0;
  private readonly typing = new TypingTracker((entries) => (this.typingEntries = entries));

  constructor(
    private readonly backend: MessageBackend,
    private readonly hooks: FeedHooks,
  ) {
    this.reactionSummaries = $derived(summariseAll(this.reactions, this.hooks.me()));
  }

  get hasReactions(): boolean {
    return this.backend.source.reactions;
  }

  /** Follows the selection: opens a new id, empties on none; the same id again does nothing. */
  follow(channelId: string | null): void {
    if (channelId === null) this.clear();
    else if (channelId !== this.channelId) void this.open(channelId);
  }

  /**
   * Opens a channel: asks for history at once, marks the channel read, then subscribes. The
   * newest page is asked for again once the subscription is confirmed, so a message written
   * between the first page and the join is not missed; events that arrive while a page is on
   * its way are replayed on top of it (a listed id is ignored), so none shows twice.
   */
  async open(channelId: string, { renewing = false } = {}): Promise<void> {
    const changed = channelId !== this.channelId;
    const generation = ++this.generation;
    this.leaveCurrent();
    if (changed) this.unsent = [];
    this.syncNote = '';
    this.moreHistory = true;
    this.typing.reset();
    this.hooks.onOpening?.();
    this.channelId = channelId;
    if (changed) {
      this.messages = [];
      this.reactions = [];
    }
    this.pending = null;
    // A renewal keeps the list as it is (older pages included) until the catch-up.
    if (!renewing) {
      void this.loadHistory(channelId, generation, 'first');
      this.hooks.onOpened?.(channelId);
    }

    const handle = this.backend.openChannel(this.backend.source.channelPrefix + channelId);
    const channel = await handle.opened;
    if (generation !== this.generation || !channel) {
      void handle.leave();
      return;
    }
    this.bind(channel, channelId);
    this.current = channel;
    this.currentHandle = handle;
    const unsent = this.unsent;
    this.unsent = [];
    for (const { event, payload } of unsent) this.broadcast(event, payload);
    let caughtUp = false;
    channel.subscribe((status) => {
      if (this.current !== channel) return;
      if (status === 'SUBSCRIBED') {
        this.syncNote = '';
        if (!caughtUp) void this.loadHistory(channelId, generation, 'catch-up');
        caughtUp = true;
        return;
      }
      if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT' || status === 'CLOSED') {
        this.syncNote = RECONNECTING_TEXT;
        this.scheduleReconnect(channelId);
      }
    });
  }

  clear(): void {
    this.generation++;
    this.leaveCurrent();
    this.left = null;
    this.unsent = [];
    this.hooks.onOpening?.();
    this.channelId = null;
    this.pending = null;
    this.messages = [];
    this.reactions = [];
    this.typing.reset();
    this.syncNote = '';
  }

  /**
   * A renewed session: the open channel is opened afresh, and the newest page read again once
   * it is joined, so what was written while it switched shows, and shows once.
   */
  renew(): void {
    if (this.channelId !== null) void this.open(this.channelId, { renewing: true });
  }

  /** Page teardown. */
  destroy(): void {
    this.clear();
  }

  private leaveCurrent(): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
    const previous = this.current;
    const handle = this.currentHandle;
    this.current = null; // its CLOSED report must not count
    this.currentHandle = null;
    if (previous) this.left = { channel: previous, channelId: this.channelId };
    void handle?.leave();
  }

  private scheduleReconnect(channelId: string): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      if (this.channelId === channelId) void this.open(channelId);
    }, RECONNECT_DELAY_MS);
  }

  private bind(channel: RealtimeChannel, channelId: string): void {
    const { table, reactions, typing } = this.backend.source;
    const filter = `${table === 'messages' ? 'channel_id' : 'dm_channel_id'}=eq.${channelId}`;
    for (const event of ['INSERT', 'UPDATE', 'DELETE'] as const) {
      channel.on<MessageRecord>('postgres_changes', { event, schema: 'public', table, filter }, (payload) =>
        this.onMessageChange(channel, channelId, payload),
      );
    }
    if (reactions) {
      channel.on<ReactionRecord>('postgres_changes', { event: '*', schema: 'public', table: 'message_reactions' }, (payload) =>
        this.whenCurrent(channel, () => this.onReactionChange(payload)),
      );
    }
    if (typing) {
      channel.on('broadcast', { event: 'typing' }, ({ payload }) => {
        if (this.current === channel) this.typing.receive(payload, this.hooks.me());
      });
    }
    this.hooks.bindExtra?.(channel);
  }

  /** Whether events of `channel` still belong to this view. */
  isCurrent(channel: RealtimeChannel): boolean {
    return this.current === channel;
  }

  /** Runs `apply` now, or after the history page when one is on its way. */
  private whenCurrent(channel: RealtimeChannel, apply: () => void): void {
    if (this.current !== channel) return;
    if (this.pending) this.pending.push(apply);
    else apply();
  }

  private onMessageChange(channel: RealtimeChannel, channelId: string, payload: RealtimePostgresChangesPayload<MessageRecord>): void {
    if (this.current !== channel) return;
    let event: LiveMessageEvent<MessageRecord>;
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
    if (event.kind === 'INSERT') this.hooks.onInsert?.(event.row, channelId);
  }

  private onReactionChange(payload: RealtimePostgresChangesPayload<ReactionRecord>): void {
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

  private async reactionsOf(ids: string[]): Promise<ReactionRecord[] | null> {
    if (!this.hasReactions) return [];
    const { data, error } = await this.backend.reactionsOf(ids);
    return error ? null : data;
  }

  private async loadHistory(channelId: string, generation: number, which: 'first' | 'catch-up'): Promise<void> {
    const load = ++this.historyLoads;
    this.pending ??= [];
    const isNewest = () => generation === this.generation && load === this.historyLoads;
    const { data: rows, error } = await this.backend.historyPage(channelId);
    if (!isNewest()) return;
    if (error) {
      // A failed catch-up keeps the first page and its reactions.
      if (which === 'first') this.reactions = [];
    } else {
      // Shown at once; the reactions follow in a second request.
      const page = pageToList(rows);
      // A catch-up keeps the older pages already listed; a short page is the whole history.
      const older = which === 'catch-up' && hasMoreAfterPage(rows) ? olderThan(this.messages, page[0]!) : [];
      this.messages = keepUnchanged(this.messages, older.length > 0 ? [...older, ...page] : page);
      if (older.length === 0) this.moreHistory = hasMoreAfterPage(rows);
      const reactions = await this.reactionsOf(this.messages.map((m) => m.id));
      if (!isNewest()) return;
      this.reactions = reactions ?? [];
    }
    // Events that came while the page and its reactions were away are replayed on top of them.
    const held = this.pending ?? [];
    this.pending = null;
    for (const apply of held) apply();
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
      const { data: rows, error } = await this.backend.historyPage(channelId, oldest.created_at);
      if (error || this.channelId !== channelId) return;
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
    const me = this.hooks.me();
    if (!this.backend.source.typing || me === null || this.channelId === null || !this.current) return;
    if (!typingThrottle.take()) return;
    this.broadcast('typing', { user_id: me, username: this.hooks.myDisplayName?.() ?? '' });
  }

  /**
   * Sends a broadcast on the open channel (typing notices; call signalling of the direct
   * view). Not acknowledged; while the channel is not joined (it is opening, or a reopen waits
   * for the old one to leave) the realtime service's HTTP endpoint carries it. While the id is
   * known but its channel is not made yet (it waits for an earlier one of that name to leave),
   * the broadcast waits for it. Returns false when no channel id is open.
   */
  broadcast(event: string, payload: Record<string, unknown>): boolean {
    const reopening = this.channelId !== null && this.left?.channelId === this.channelId ? this.left.channel : null;
    const channel = this.current ?? reopening;
    if (!channel) {
      if (this.channelId === null) return false;
      this.unsent.push({ event, payload });
      return true;
    }
    const sent = channel.state === 'joined' ? channel.send({ type: 'broadcast', event, payload }) : channel.httpSend(event, payload);
    void sent.catch(() => {});
    return true;
  }

  async toggleReaction(messageId: string, emoji: string): Promise<void> {
    const me = this.hooks.me();
    const channelId = this.channelId;
    if (me === null) return;
    const record = { message_id: messageId, profile_id: me, emoji };
    const { next, write } = toggleReaction(this.reactions, record);
    this.reactions = next;
    const { error } = await (write === 'insert' ? this.backend.addReaction(record) : this.backend.removeReaction(record));
    // Undone against the list as it is now: events may have changed it meanwhile.
    if (error && this.channelId === channelId) this.reactions = undoToggle(this.reactions, record, write);
  }
}
