// The open direct conversation: at most one peer at a time, its `dm_channels` row found or
// created, and a message view of its own (separate state and timers from the channel view).
// Its realtime channel also carries the direct call's signals.
import type { RealtimeChannel } from '@supabase/supabase-js';
import { CALL_SIGNAL_EVENTS, noCall, type CallControl, type CallSignalEvent, type ConversationSignals } from './call-link';
import type { DirectChannels } from './direct-channels';
import { orderedPair, type DirectPair } from './direct-pair';
import type { ConversationHooks } from './friends.svelte';
import type { MessageBackend } from './message-backend';
import { MessageView } from './message-view.svelte';

export interface DirectConversationDeps {
  channels: DirectChannels;
  /** Over `dm_messages` and `dm:` channels. */
  messages: MessageBackend;
  me: () => string | null;
  /** Loads the peer's profile into the friends' profile map when it is missing. */
  ensureProfile: (peerId: string) => void;
  /** Brings the friends layout on screen. */
  showFriends: () => void;
}

export class DirectConversation implements ConversationHooks, ConversationSignals {
  peer = $state<string | null>(null);
  /** The direct call riding on this conversation; installed by the main screen. */
  call: CallControl = noCall();
  readonly view: MessageView;

  /** Counts opens and closes, so a find that answers after another choice is dropped. */
  private attempts = 0;

  constructor(private readonly deps: DirectConversationDeps) {
    this.view = new MessageView(deps.messages, { me: deps.me, bindExtra: (channel) => this.bindCallSignals(channel) });
  }

  get channelId(): string | null {
    return this.view.feed.channelId;
  }

  openPeerId(): string | null {
    return this.peer;
  }

  peerId(): string | null {
    return this.peer;
  }

  ready(): boolean {
    return this.deps.me() !== null && this.channelId !== null;
  }

  send(event: CallSignalEvent, fields: Record<string, unknown>): void {
    const me = this.deps.me();
    if (me === null || this.channelId === null) return;
    this.view.feed.broadcast(event, { from: me, ...fields });
  }

  /** Also for the peer already open: that ends a running call and reloads the conversation. */
  async open(peerId: string): Promise<void> {
    const me = this.deps.me();
    if (me === null) return;
    const attempt = ++this.attempts;
    this.call.end();
    this.peer = peerId;
    this.view.composer.switchDraft(peerId);
    this.view.feed.clear();
    this.deps.showFriends();
    this.deps.ensureProfile(peerId);
    const channelId = await this.findOrCreate(orderedPair(me, peerId));
    // Without a channel the header and the empty text stay, and sending does nothing.
    if (channelId === null || attempt !== this.attempts || this.deps.me() !== me) return;
    void this.view.feed.open(channelId);
  }

  close(): void {
    this.attempts++;
    this.call.end();
    this.peer = null;
    this.view.composer.switchDraft(null);
    this.view.feed.clear();
  }

  /** Sign-out and page teardown. */
  destroy(): void {
    this.close();
    this.view.destroy();
  }

  /** Both users may open the pair at the same moment: the loser's insert fails on the pair key. */
  private async findOrCreate(pair: DirectPair): Promise<string | null> {
    const found = await this.deps.channels.find(pair);
    if (found.data) return found.data;
    const created = await this.deps.channels.create(pair);
    if (!created.error) return created.data;
    const again = await this.deps.channels.find(pair);
    return again.data ?? null;
  }

  private bindCallSignals(channel: RealtimeChannel): void {
    for (const event of CALL_SIGNAL_EVENTS) {
      channel.on('broadcast', { event }, (message) => {
        // A channel already left may still deliver; its signals belong to no open conversation.
        if (this.view.feed.isCurrent(channel)) this.call.receive(event, message.payload);
      });
    }
  }
}
