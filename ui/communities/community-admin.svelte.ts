import { DEFAULT_COLOR } from '$lib/shared/palette';
import { inviteLinkOf } from './invite-code';
import { nextRole } from './roles';
import type { CommunityBackend } from './community-backend';
import type { CommunityNavigation } from './community-navigation.svelte';
import type { MemberEntry } from './types';
import type { ChannelKind, Invite, Tag } from '$lib/backend/rows';

/** "Copiado!" and "Salvo!" show for this long. */
export const CONFIRMATION_RESET_MS = 2000;
/** New invite links expire after 7 days. */
export const INVITE_LIFETIME_MINUTES = 10080;

export interface CommunityAdminDeps {
  backend: CommunityBackend;
  nav: CommunityNavigation;
  userId: () => string | null;
  invitePrefix: string;
  /** Uploads a community icon under `servers/<id>/` and gives its public URL, or null. */
  uploadIcon: (serverId: string, file: File) => Promise<string | null>;
  writeClipboard: (text: string) => Promise<void>;
  now?: () => Date;
}

/**
 * What members and owners do to the selected community: the server menu, invites, leaving,
 * the manage dialog and channel creation. Local state changes only after the write succeeds.
 */
export class CommunityAdmin {
  inviteOpen = $state(false);
  invite = $state<Invite | null>(null);
  inviteBusy = $state(false);
  linkCopied = $state(false);

  manageOpen = $state(false);
  joinSoundText = $state('');
  joinSoundSaved = $state(false);
  iconUploading = $state(false);
  newTagName = $state('');
  newTagColor = $state<string>(DEFAULT_COLOR);
  openTagPicker = $state<string | null>(null);

  newChannelName = $state('');
  newChannelKind = $state<ChannelKind>('text');

  inviteLink = $derived.by(() => inviteLinkOf(this.deps.invitePrefix, this.invite?.code));

  private copyReset: ReturnType<typeof setTimeout> | null = null;
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();

  constructor(private readonly deps: CommunityAdminDeps) {}

  private get nav(): CommunityNavigation {
    return this.deps.nav;
  }

  private now(): Date {
    return this.deps.now ? this.deps.now() : new Date();
  }

  private later(run: () => void): ReturnType<typeof setTimeout> {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      run();
    }, CONFIRMATION_RESET_MS);
    this.timers.add(timer);
    return timer;
  }

  toggleServerMenu(): void {
    this.nav.serverMenuOpen = !this.nav.serverMenuOpen;
  }

  openInvite(): void {
    this.nav.serverMenuOpen = false;
    this.linkCopied = false;
    this.inviteOpen = true;
    void this.loadInvite();
  }

  async loadInvite(): Promise<void> {
    const serverId = this.nav.selectedServerId;
    if (serverId === null || this.deps.userId() === null) return;
    this.inviteBusy = true;
    const result = await this.deps.backend.currentInvite(serverId, this.now().toISOString());
    // A failed read counts as no invite: a fresh link is made.
    this.invite = result.error ? null : result.data;
    if (this.invite === null) await this.generateLink();
    this.inviteBusy = false;
  }

  async generateLink(): Promise<void> {
    const serverId = this.nav.selectedServerId;
    const me = this.deps.userId();
    if (serverId === null || me === null) return;
    this.inviteBusy = true;
    if (this.invite) await this.deps.backend.revokeInvite(this.invite.code);
    const expiresAt = new Date(this.now().getTime() + INVITE_LIFETIME_MINUTES * 60_000).toISOString();
    const created = await this.deps.backend.createInvite(serverId, me, expiresAt);
    this.invite = created.error ? null : created.data;
    this.inviteBusy = false;
  }

  async copyLink(): Promise<void> {
    const link = this.inviteLink;
    if (!link) return;
    try {
      await this.deps.writeClipboard(link);
    } catch {
      return;
    }
    this.linkCopied = true;
    if (this.copyReset !== null) {
      clearTimeout(this.copyReset);
      this.timers.delete(this.copyReset);
    }
    this.copyReset = this.later(() => {
      this.copyReset = null;
      this.linkCopied = false;
    });
  }

  async leaveCommunity(): Promise<void> {
    const serverId = this.nav.selectedServerId;
    const me = this.deps.userId();
    if (serverId === null || me === null) return;
    await this.nav.hooks.leaveVoiceIn(this.nav.channels.map((c) => c.id));
    const result = await this.deps.backend.deleteMembership(serverId, me);
    if (result.error) return;
    this.nav.serverMenuOpen = false;
    this.inviteOpen = false;
    this.manageOpen = false;
    this.nav.forgetCommunity(serverId);
  }

  openManage(): void {
    this.nav.serverMenuOpen = false;
    this.manageOpen = true;
    this.joinSoundText = this.nav.currentServer?.join_sound_url ?? '';
    this.joinSoundSaved = false;
  }

  async changeIcon(file: File | null | undefined): Promise<void> {
    const server = this.nav.currentServer;
    if (!file || !server || !this.nav.isOwner || !file.type.startsWith('image/')) return;
    this.iconUploading = true;
    try {
      const url = await this.deps.uploadIcon(server.id, file);
      if (!url) return;
      const result = await this.deps.backend.updateServer(server.id, { icon_url: url });
      if (result.error) return;
      const latest = this.nav.communities.find((s) => s.id === server.id);
      if (latest) this.nav.replaceCommunity({ ...latest, icon_url: url });
    } finally {
      this.iconUploading = false;
    }
  }

  async saveJoinSound(): Promise<void> {
    const server = this.nav.currentServer;
    if (!server || !this.nav.isOwner) return;
    const value = this.joinSoundText.trim() || null;
    const result = await this.deps.backend.updateServer(server.id, { join_sound_url: value });
    if (result.error) return;
    const latest = this.nav.communities.find((s) => s.id === server.id);
    if (latest) this.nav.replaceCommunity({ ...latest, join_sound_url: value });
    this.joinSoundSaved = true;
    // A second save does not cancel the earlier reset.
    this.later(() => {
      this.joinSoundSaved = false;
    });
  }

  async createTag(): Promise<void> {
    const serverId = this.nav.selectedServerId;
    const name = this.newTagName.trim();
    if (serverId === null || !name) return;
    const created = await this.deps.backend.createTag(serverId, name, this.newTagColor);
    if (created.error) return;
    if (this.nav.selectedServerId === serverId && !this.nav.tags.some((t) => t.id === created.data.id)) {
      this.nav.tags = [...this.nav.tags, created.data];
    }
    this.newTagName = '';
    this.newTagColor = DEFAULT_COLOR;
  }

  async deleteTag(tag: Tag): Promise<void> {
    const result = await this.deps.backend.deleteTag(tag.id);
    if (result.error) return;
    this.nav.tags = this.nav.tags.filter((t) => t.id !== tag.id);
    this.nav.members = this.nav.members.map((m) => ({ ...m, tags: m.tags.filter((t) => t.id !== tag.id) }));
  }

  toggleTagPicker(profileId: string): void {
    this.openTagPicker = this.openTagPicker === profileId ? null : profileId;
  }

  async toggleMemberTag(member: MemberEntry, tag: Tag): Promise<void> {
    const serverId = this.nav.selectedServerId;
    if (serverId === null) return;
    const has = member.tags.some((t) => t.id === tag.id);
    const result = has
      ? await this.deps.backend.removeMemberTag(tag.id, member.profile_id)
      : await this.deps.backend.addMemberTag(serverId, tag.id, member.profile_id);
    if (result.error || this.nav.selectedServerId !== serverId) return;
    this.updateMember(member.profile_id, (m) => ({
      ...m,
      tags: has ? m.tags.filter((t) => t.id !== tag.id) : m.tags.some((t) => t.id === tag.id) ? m.tags : [...m.tags, tag],
    }));
  }

  async cycleRole(member: MemberEntry): Promise<void> {
    const serverId = this.nav.selectedServerId;
    if (serverId === null) return;
    const role = nextRole(member.role);
    const result = await this.deps.backend.setRole(serverId, member.profile_id, role);
    if (result.error || this.nav.selectedServerId !== serverId) return;
    this.updateMember(member.profile_id, (m) => ({ ...m, role }));
  }

  async removeMember(member: MemberEntry): Promise<void> {
    const serverId = this.nav.selectedServerId;
    if (serverId === null) return;
    const result = await this.deps.backend.deleteMembership(serverId, member.profile_id);
    if (result.error || this.nav.selectedServerId !== serverId) return;
    this.nav.members = this.nav.members.filter((m) => m.profile_id !== member.profile_id);
  }

  async createChannel(): Promise<void> {
    const serverId = this.nav.selectedServerId;
    const name = this.newChannelName.trim();
    if (serverId === null || !name) return;
    await this.deps.backend.createChannel(serverId, name, this.newChannelKind);
    // Whatever the result: the field clears and the list shows what the backend holds.
    this.newChannelName = '';
    await this.nav.reloadChannels();
  }

  private updateMember(profileId: string, change: (m: MemberEntry) => MemberEntry): void {
    this.nav.members = this.nav.members.map((m) => (m.profile_id === profileId ? change(m) : m));
  }

  closeDialogs(): void {
    this.inviteOpen = false;
    this.manageOpen = false;
    this.openTagPicker = null;
  }

  /** Sign-out and page teardown: dialogs closed, and no reset may fire afterwards. */
  dispose(): void {
    this.closeDialogs();
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    this.copyReset = null;
  }
}
