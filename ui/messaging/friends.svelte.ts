// The friends list of the signed-in user: friendships, the profiles of the other parties, the
// add form, and the live changes that keep them current.
import { LatestRequest } from '$lib/shared/latest-request';
import type { FriendsBackend } from './friends-backend';
import type { LiveFeed } from '$lib/backend/live-feed';
import type { FriendshipChange, OpenFriendshipsFeed } from './friendships-feed';
import {
  friendsOf,
  incomingRequests,
  involves,
  joins,
  missingProfileIds,
  otherParty,
  outgoingRequests,
  removeByPair,
  upsertByPair,
  type FriendProfile,
  type FriendshipRecord,
} from './friend-lists';

export type FriendsTab = 'amigos' | 'pedidos' | 'adicionar';

export const ADD_TEXTS = {
  notFound: 'Não achamos ninguém com esse nome de usuário.',
  self: 'Você não pode adicionar a si mesmo.',
  alreadyJoined: 'Vocês já são amigos ou já existe um pedido pendente.',
  sendFailed: 'Não deu pra enviar o pedido. Tenta de novo.',
  sent: (username: string) => `Pedido enviado para ${username}.`,
} as const;

/** The direct conversation, as the friends list drives it; does nothing until its owner installs it. */
export interface ConversationHooks {
  /** The friend whose conversation is open, or null. */
  openPeerId(): string | null;
  open(peerId: string): void;
  close(): void;
}

export function noConversation(): ConversationHooks {
  return { openPeerId: () => null, open: () => {}, close: () => {} };
}

export interface FriendsDeps {
  backend: FriendsBackend;
  openFeed: OpenFriendshipsFeed;
}

export class Friends {
  // Always replaced, never changed in place: no deep proxy over hundreds of rows.
  list = $state.raw<FriendshipRecord[]>([]);
  profiles = $state<ReadonlyMap<string, FriendProfile>>(new Map());
  tab = $state<FriendsTab>('amigos');
  addInput = $state('');
  addError = $state('');
  addSuccess = $state('');
  adding = $state(false);
  conversation = $state<ConversationHooks>(noConversation());

  /** The signed-in user's id while signed in. */
  me = $state<string | null>(null);

  readonly incoming = $derived(this.me ? incomingRequests(this.list, this.me) : []);
  readonly outgoing = $derived(this.me ? outgoingRequests(this.list, this.me) : []);
  readonly friends = $derived(this.me ? friendsOf(this.list, this.me, this.profiles) : []);

  private feed: LiveFeed | null = null;
  private readonly loads = new LatestRequest<string | null>();

  constructor(private readonly deps: FriendsDeps) {}

  /**
   * Every signed-in session value (sign-in, restore, token refresh): reload. The feed is opened
   * once per user and opens its channel afresh on each refresh itself, then reloads again.
   */
  start(me: string): void {
    if (this.me !== me) {
      this.clear();
      void this.feed?.leave();
      this.feed = null;
    }
    this.me = me;
    void this.load();
    this.feed ??= this.deps.openFeed({ onChange: (change) => this.applyChange(change, me), caughtUp: () => void this.load() });
  }

  /** Sign-out and teardown: nothing of this user stays. */
  async stop(): Promise<void> {
    this.me = null;
    this.clear();
    const feed = this.feed;
    this.feed = null;
    await feed?.leave();
  }

  async load(): Promise<void> {
    const me = this.me;
    if (!me) return;
    const ticket = this.loads.begin(me);
    const result = await this.deps.backend.listFriendships(me);
    // A slower earlier load, or one of a user who has since signed out, must not land.
    if (result.error || !this.loads.isCurrent(ticket, this.me)) return;
    this.list = result.data;
    await this.loadProfiles(missingProfileIds(result.data, me, this.profiles));
  }

  /** A live change, with the user id taken when the channel was subscribed. */
  applyChange(change: FriendshipChange, me: string): void {
    if (me !== this.me) return;
    if (change.eventType === 'DELETE') {
      const old = change.old;
      if (typeof old.requester_id !== 'string' || typeof old.addressee_id !== 'string') return;
      if (!involves(old as FriendshipRecord, me)) return;
      this.list = removeByPair(this.list, old as FriendshipRecord);
      return;
    }
    const row = change.new;
    if (!involves(row, me)) return;
    // The row shows at once; the name follows when the profile arrives.
    void this.loadProfiles(missingProfileIds([row], me, this.profiles));
    this.list = upsertByPair(this.list, row);
  }

  async submitAdd(): Promise<void> {
    const name = this.addInput.trim();
    this.addError = '';
    this.addSuccess = '';
    const me = this.me;
    if (!name || !me || this.adding) return;
    this.adding = true;
    try {
      const found = await this.deps.backend.findByUsername(name);
      if (found.error || !found.data) {
        this.addError = ADD_TEXTS.notFound;
        return;
      }
      const profile = found.data;
      if (profile.id === me) {
        this.addError = ADD_TEXTS.self;
        return;
      }
      if (joins(this.list, me, profile.id)) {
        this.addError = ADD_TEXTS.alreadyJoined;
        return;
      }
      const sent = await this.deps.backend.sendRequest(me, profile.id);
      if (sent.error) {
        this.addError = ADD_TEXTS.sendFailed;
        return;
      }
      if (this.me !== me) return;
      this.profiles = new Map(this.profiles).set(profile.id, profile);
      this.addInput = '';
      this.addSuccess = ADD_TEXTS.sent(profile.username);
      void this.load();
    } finally {
      this.adding = false;
    }
  }

  async accept(request: FriendshipRecord): Promise<void> {
    await this.deps.backend.accept(request.requester_id, request.addressee_id);
    await this.load();
  }

  /** Decline an incoming request or cancel an outgoing one: gone from the list before the delete. */
  remove(request: FriendshipRecord): void {
    const me = this.me;
    if (!me) return;
    this.list = removeByPair(this.list, request);
    if (this.conversation.openPeerId() === otherParty(request, me)) this.conversation.close();
    void this.deps.backend.remove(request.requester_id, request.addressee_id);
  }

  openConversation(friendId: string): void {
    this.conversation.open(friendId);
  }

  /** A profile someone else needs (the open conversation's peer) that is not in the map yet. */
  ensureProfile(id: string): void {
    if (!this.profiles.has(id)) void this.loadProfiles([id]);
  }

  private async loadProfiles(ids: string[]): Promise<void> {
    if (ids.length === 0) return;
    const me = this.me;
    const result = await this.deps.backend.listProfiles(ids);
    if (result.error || this.me !== me) return;
    const next = new Map(this.profiles);
    // A loaded entry stays as it is; only the add flow replaces one.
    for (const profile of result.data) if (!next.has(profile.id)) next.set(profile.id, profile);
    this.profiles = next;
  }

  private clear(): void {
    this.list = [];
    this.profiles = new Map();
    this.addInput = '';
    this.addError = '';
    this.addSuccess = '';
  }
}
