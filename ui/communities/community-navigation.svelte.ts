import { DEFAULT_COLOR } from '$lib/shared/palette';
import { keepUnchanged } from '$lib/shared/keep-unchanged';
import { LatestRequest } from '$lib/shared/latest-request';
import { buildMemberEntries } from './member-entries';
import { deriveMyDisplayName } from '$lib/accounts/display-name';
import { avatarOf, displayNameOf, tagsOf, type OwnIdentity } from './helpers';
import { inviteCodeFromText, REDEEM_FALLBACK } from './invite-code';
import { noopHooks, type NavigationHooks } from './navigation-hooks';
import type { CommunityBackend } from './community-backend';
import type { LiveFeed, OpenMembersFeed } from './members-channel';
import type { AddServerMode, MainView, MemberEntry } from './types';
import type { Channel, MemberRole, Server, Tag } from '$lib/backend/rows';

/** Who is signed in, as the accounts subsystem knows it. Read reactively. */
export interface SignedInUser {
  id: string;
  email: string | null;
  displayName: string | null;
  avatarUrl: string | null;
}

export interface CommunityNavigationDeps {
  backend: CommunityBackend;
  openMembersFeed: OpenMembersFeed;
  /** The signed-in user, or null while signed out. */
  user: () => SignedInUser | null;
  hooks?: NavigationHooks;
}

/**
 * The main screen's navigation state: the user's communities, the selection, and the lists that
 * follow the selected community. Lists change only when their load succeeds.
 */
export class CommunityNavigation {
  // The lists are replaced whole, never changed in place: plain arrays, so a large community's
  // rows are not wrapped in reactive proxies read field by field.
  communities = $state.raw<Server[]>([]);
  selectedServerId = $state<string | null>(null);
  channels = $state.raw<Channel[]>([]);
  selectedChannelId = $state<string | null>(null);
  members = $state.raw<MemberEntry[]>([]);
  tags = $state.raw<Tag[]>([]);
  mainView = $state<MainView>('server');
  memberPanelOpen = $state(true);
  serverMenuOpen = $state(false);

  addServerOpen = $state(false);
  addServerMode = $state<AddServerMode>('create');
  newServerName = $state('');
  newServerColor = $state<string>(DEFAULT_COLOR);
  inviteText = $state('');
  joinError = $state('');

  /** Installed by the subsystems that own unread marks, friends and voice; reactive when replaced. */
  hooks = $state<NavigationHooks>(noopHooks());

  currentServer = $derived(this.communities.find((s) => s.id === this.selectedServerId) ?? null);
  isOwner = $derived.by(() => {
    const me = this.deps.user();
    return me !== null && this.currentServer !== null && this.currentServer.owner_id === me.id;
  });
  myRole = $derived.by((): MemberRole => {
    const id = this.deps.user()?.id;
    return this.members.find((m) => m.profile_id === id)?.role ?? 'membro';
  });
  canModerate = $derived(this.isOwner || this.myRole === 'moderador' || this.myRole === 'admin');
  currentChannel = $derived(this.channels.find((c) => c.id === this.selectedChannelId) ?? null);
  textChannels = $derived(this.channels.filter((c) => c.kind !== 'voice'));
  voiceChannels = $derived(this.channels.filter((c) => c.kind === 'voice'));
  currentChannelIsVoice = $derived(this.currentChannel?.kind === 'voice');
  myDisplayName = $derived.by(() => {
    const me = this.deps.user();
    return deriveMyDisplayName(me?.displayName, me?.email);
  });

  private readonly communityLoads = new LatestRequest<string | null>();
  private readonly channelLoads = new LatestRequest<string | null>();
  private readonly memberLoads = new LatestRequest<string | null>();
  private membersFeed: LiveFeed | null = null;
  /** The last lists loaded per community: shown at once when it is selected again, then refreshed. */
  private readonly lastLoaded = new Map<string, { channels?: Channel[]; members?: MemberEntry[]; tags?: Tag[] }>();

  constructor(private readonly deps: CommunityNavigationDeps) {
    if (deps.hooks) this.hooks = deps.hooks;
  }

  private get me(): OwnIdentity {
    const user = this.deps.user();
    return { id: user?.id ?? null, displayName: this.myDisplayName, avatarUrl: user?.avatarUrl ?? null };
  }

  /** Also names members of other communities seen earlier: a followed channel may not be on screen. */
  displayNameOf = (userId: string): string => displayNameOf(userId, this.me, this.membersKnowing(userId));
  avatarOf = (userId: string): string | null => avatarOf(userId, this.me, this.members);
  tagsOf = (userId: string): Tag[] => tagsOf(userId, this.members);

  /** Every non-null session value, token refreshes included, reloads the rail. */
  sessionChanged(signedIn: boolean): void {
    if (signedIn) void this.loadCommunities();
  }

  async loadCommunities(): Promise<void> {
    const me = this.deps.user()?.id ?? null;
    if (me === null) return;
    const ticket = this.communityLoads.begin(me);
    const result = await this.deps.backend.listMyCommunities(me);
    if (!this.communityLoads.isCurrent(ticket, this.deps.user()?.id ?? null) || result.error) return;
    this.communities = keepUnchanged(this.communities, result.data, (server) => server.id);
  }

  selectCommunity(serverId: string): void {
    this.serverMenuOpen = false;
    this.mainView = 'server';
    this.setSelectedServer(serverId);
  }

  selectChannel(channelId: string): void {
    this.selectedChannelId = channelId;
    this.hooks.markChannelRead(channelId);
    this.hooks.channelClicked(channelId);
  }

  showFriends(): void {
    this.mainView = 'friends';
  }

  /** Runs the rules that follow the selected community whenever its id changes. */
  private setSelectedServer(serverId: string | null, refresh = false): void {
    if (serverId === this.selectedServerId && !refresh) return;
    const previous = this.selectedServerId;
    if (previous !== null) this.remember(previous, { channels: this.channels, members: this.members, tags: this.tags });
    this.selectedServerId = serverId;
    // Never another community's lists under this one's header while its loads run.
    const known = serverId === null ? undefined : this.lastLoaded.get(serverId);
    this.channels = known?.channels ?? [];
    this.members = known?.members ?? [];
    this.tags = known?.tags ?? [];
    void this.reloadChannels();
    this.followMembers(serverId);
  }

  async reloadChannels(): Promise<void> {
    const serverId = this.selectedServerId;
    const ticket = this.channelLoads.begin(serverId);
    if (serverId === null) {
      this.channels = [];
      return;
    }
    const result = await this.deps.backend.listChannels(serverId);
    if (!this.channelLoads.isCurrent(ticket, this.selectedServerId) || result.error) return;
    this.channels = keepUnchanged(this.channels, result.data, (channel) => channel.id);
    this.remember(serverId, { channels: this.channels });
  }

  private followMembers(serverId: string | null): void {
    // The old community's channel is left before the new one is created.
    const previous = this.membersFeed;
    this.membersFeed = null;
    void previous?.leave();
    if (serverId === null) {
      this.memberLoads.begin(null);
      this.members = [];
      this.tags = [];
      return;
    }
    void this.reloadMembers();
    const feed = this.deps.openMembersFeed(serverId, () => {
      if (this.membersFeed === feed) void this.reloadMembers();
    });
    this.membersFeed = feed;
  }

  async reloadMembers(): Promise<void> {
    const serverId = this.selectedServerId;
    if (serverId === null) return;
    const ticket = this.memberLoads.begin(serverId);
    const { backend } = this.deps;
    // Three independent reads: asked together, applied together.
    const [members, tags, memberTags] = await Promise.all([
      backend.listMemberRows(serverId),
      backend.listTags(serverId),
      backend.listMemberTags(serverId),
    ]);
    if (!this.memberLoads.isCurrent(ticket, this.selectedServerId)) return;
    this.tags = keepUnchanged(this.tags, tags.error ? [] : tags.data, (tag) => tag.id);
    this.remember(serverId, { tags: this.tags });
    if (members.error) return;
    const entries = buildMemberEntries(members.data, memberTags.error ? [] : memberTags.data);
    this.members = keepUnchanged(this.members, entries, (member) => member.profile_id);
    this.remember(serverId, { members: this.members });
  }

  private membersKnowing(userId: string): readonly MemberEntry[] {
    const knows = (members: readonly MemberEntry[] | undefined) => members?.some((m) => m.profile_id === userId) ?? false;
    if (knows(this.members)) return this.members;
    for (const { members } of this.lastLoaded.values()) if (members && knows(members)) return members;
    return this.members;
  }

  private remember(serverId: string, lists: { channels?: Channel[]; members?: MemberEntry[]; tags?: Tag[] }): void {
    this.lastLoaded.set(serverId, { ...this.lastLoaded.get(serverId), ...lists });
  }

  openAddServer(): void {
    this.newServerColor = DEFAULT_COLOR;
    this.addServerMode = 'create';
    this.inviteText = '';
    this.joinError = '';
    this.addServerOpen = true;
  }

  async createCommunity(): Promise<void> {
    const name = this.newServerName.trim();
    const me = this.deps.user()?.id;
    if (me && name) {
      const created = await this.deps.backend.createServer(name, this.newServerColor, me);
      if (!created.error) {
        await this.deps.backend.addOwnMembership(created.data.id, me);
        this.newServerName = '';
        this.newServerColor = DEFAULT_COLOR;
        await this.loadCommunities();
        this.setSelectedServer(created.data.id);
      }
    }
    // The dialog closes even when the insert failed; it stays only for an empty name.
    if (name) this.addServerOpen = false;
  }

  inviteTextChanged(text: string): void {
    this.inviteText = text;
    this.joinError = '';
  }

  async joinByInvite(): Promise<void> {
    this.joinError = '';
    if (!this.deps.user()) return;
    const parsed = inviteCodeFromText(this.inviteText);
    if ('error' in parsed) {
      this.joinError = parsed.error;
      return;
    }
    const result = await this.deps.backend.redeemInvite(parsed.code);
    if (result.error || result.data === null) {
      this.joinError = result.error?.message || REDEEM_FALLBACK;
      return;
    }
    this.addServerOpen = false;
    this.inviteText = '';
    await this.loadCommunities();
    // Rejoining the community still selected (after being removed) must refresh its stale lists.
    this.setSelectedServer(result.data, true);
    this.selectedChannelId = null;
  }

  /** After leaving a community: off the rail, and out of the selection if it is still selected. */
  forgetCommunity(serverId: string): void {
    this.communities = this.communities.filter((s) => s.id !== serverId);
    if (this.selectedServerId === serverId) {
      this.setSelectedServer(null);
      this.selectedChannelId = null;
    }
  }

  replaceCommunity(server: Server): void {
    this.communities = this.communities.map((s) => (s.id === server.id ? server : s));
  }

  /** The own member row follows a profile change made in the settings dialog. */
  updateOwnMember(change: Partial<Pick<MemberEntry, 'username' | 'avatar_url'>>): void {
    const id = this.deps.user()?.id;
    this.members = this.members.map((m) => (m.profile_id === id ? { ...m, ...change } : m));
  }

  /** Sign-out: everything the navigation holds goes back to its start value. */
  reset(): void {
    this.communityLoads.begin(null);
    this.lastLoaded.clear();
    this.setSelectedServer(null);
    this.communities = [];
    this.channels = [];
    this.selectedChannelId = null;
    this.mainView = 'server';
    this.serverMenuOpen = false;
    this.addServerOpen = false;
  }
}
