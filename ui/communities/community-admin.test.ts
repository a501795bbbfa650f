import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CommunityAdmin } from './community-admin.svelte';
import { CommunityNavigation } from './community-navigation.svelte';
import { noopHooks } from './navigation-hooks';
import { fakeCommunityBackend, failed, ok, settle } from './fake-community-backend';
import type { MemberEntry } from './types';
import type { Server, Tag } from '$lib/backend/rows';

const NOW = new Date('2026-12-16T10:00:00.000Z');
const OWNED: Server = { id: 'S', name: 'Clube', color: null, owner_id: 'me', icon_url: null, join_sound_url: 'https://x/s.mp3' };
const DEV: Tag = { id: 't1', server_id: 'S', name: 'dev', color: '#34D399' };
const BOB: MemberEntry = { profile_id: 'bob', username: 'bob', avatar_url: null, role: 'membro', tags: [DEV] };
const invite = (code: string) => ({ code, expires_at: '2026-12-23T10:00:00.000Z', revoked: false, uses: 0, max_uses: null });

async function setup(answers: Parameters<typeof fakeCommunityBackend>[0] = {}) {
  const fake = fakeCommunityBackend({ listMyCommunities: ok([OWNED]), listChannels: ok([{ id: 'c1', name: 'geral', kind: 'text' }]), ...answers });
  const leaveVoiceIn = vi.fn(async () => {});
  const nav = new CommunityNavigation({
    backend: fake.backend,
    user: () => ({ id: 'me', email: null, displayName: 'Ana', avatarUrl: null }),
    openMembersFeed: () => ({ leave: async () => {} }),
    hooks: { ...noopHooks(), leaveVoiceIn },
  });
  const clipboard = vi.fn(async (_text: string) => {});
  const upload = vi.fn(async (_serverId: string, _file: File): Promise<string | null> => 'https://cdn/icon.png');
  const admin = new CommunityAdmin({
    backend: fake.backend, nav, userId: () => 'me', invitePrefix: 'kivoro.app', uploadIcon: upload, writeClipboard: clipboard, now: () => NOW,
  });
  await nav.loadCommunities();
  nav.selectCommunity('S');
  await settle();
  nav.members = [BOB];
  nav.tags = [DEV];
  return { nav, admin, fake, clipboard, upload, leaveVoiceIn };
}

describe('invite dialog', () => {
  it('with no valid invite, opening generates one that expires in 7 days', async () => {
    const { admin, fake } = await setup({ currentInvite: ok(null), createInvite: ok(invite('new1')) });
    admin.openInvite();
    expect(admin.inviteBusy).toBe(true);
    await settle();
    expect(fake.callsOf('createInvite')[0]!.args).toEqual(['S', 'me', '2026-12-23T10:00:00.000Z']);
    expect(fake.callsOf('revokeInvite')).toHaveLength(0);
    expect([admin.inviteLink, admin.inviteBusy]).toEqual(['kivoro.app/convite/new1', false]);
  });

  it('"Gerar novo link" revokes only the code shown; a failed insert leaves no link', async () => {
    const { admin, fake } = await setup({ currentInvite: ok(invite('old')), createInvite: ok(invite('new2')) });
    admin.openInvite();
    await settle();
    expect(admin.inviteLink).toBe('kivoro.app/convite/old');
    await admin.generateLink();
    expect(fake.callsOf('revokeInvite').map((c) => c.args)).toEqual([['old']]);
    expect(admin.inviteLink).toBe('kivoro.app/convite/new2');
    fake.answers.createInvite = failed('x');
    await admin.generateLink();
    expect(admin.inviteLink).toBe('');
  });

  describe('copying', () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());

    it('shows "Copiado!" for 2000 ms after the last copy; a clipboard failure shows nothing', async () => {
      const { admin, clipboard } = await setup({ currentInvite: ok(invite('abc')) });
      await admin.loadInvite();
      await admin.copyLink();
      expect(clipboard).toHaveBeenCalledWith('kivoro.app/convite/abc');
      vi.advanceTimersByTime(1500);
      await admin.copyLink();
      vi.advanceTimersByTime(1500);
      expect(admin.linkCopied).toBe(true);
      vi.advanceTimersByTime(500);
      expect(admin.linkCopied).toBe(false);
      clipboard.mockRejectedValueOnce(new Error('denied'));
      await admin.copyLink();
      expect(admin.linkCopied).toBe(false);
    });

    it('"Salvo!" resets 2000 ms after each save and stores null for an empty field', async () => {
      const { admin, nav, fake } = await setup();
      admin.openManage();
      expect(admin.joinSoundText).toBe('https://x/s.mp3');
      admin.joinSoundText = '   ';
      await admin.saveJoinSound();
      expect(fake.callsOf('updateServer')[0]!.args).toEqual(['S', { join_sound_url: null }]);
      expect([admin.joinSoundSaved, nav.currentServer?.join_sound_url]).toEqual([true, null]);
      vi.advanceTimersByTime(2000);
      expect(admin.joinSoundSaved).toBe(false);
    });
  });
});

describe('leaving', () => {
  it('leaves voice first, then drops the community and closes its dialogs', async () => {
    const { admin, nav, fake, leaveVoiceIn } = await setup();
    nav.selectChannel('c1');
    admin.openManage();
    await admin.leaveCommunity();
    expect(leaveVoiceIn).toHaveBeenCalledWith(['c1']);
    expect(fake.calls.findIndex((c) => c.method === 'deleteMembership')).toBeGreaterThan(-1);
    expect([nav.communities, nav.selectedServerId, nav.selectedChannelId, admin.manageOpen]).toEqual([[], null, null, false]);
  });

  it('a refused leave changes nothing and keeps the menu open', async () => {
    const { admin, nav } = await setup({ deleteMembership: failed('no') });
    nav.serverMenuOpen = true;
    await admin.leaveCommunity();
    expect([nav.communities.length, nav.selectedServerId, nav.serverMenuOpen]).toEqual([1, 'S', true]);
  });
});

describe('manage dialog', () => {
  it('cycles a role only after the write succeeds', async () => {
    const { admin, nav, fake } = await setup();
    for (const expected of ['moderador', 'admin', 'membro']) {
      await admin.cycleRole(nav.members[0]!);
      expect(nav.members[0]!.role).toBe(expected);
    }
    fake.answers.setRole = failed('denied');
    await admin.cycleRole(nav.members[0]!);
    expect(nav.members[0]!.role).toBe('membro');
  });

  it('deleting a tag takes it off every member at once', async () => {
    const { admin, nav } = await setup();
    await admin.deleteTag(DEV);
    expect([nav.tags, nav.members[0]!.tags]).toEqual([[], []]);
  });

  it('toggles a tag on a member both ways and creates tags with the chosen colour', async () => {
    const created: Tag = { id: 't2', server_id: 'S', name: 'ops', color: '#EF4444' };
    const { admin, nav, fake } = await setup({ createTag: ok(created) });
    admin.newTagName = ' ops ';
    admin.newTagColor = '#EF4444';
    await admin.createTag();
    expect(fake.callsOf('createTag')[0]!.args).toEqual(['S', 'ops', '#EF4444']);
    expect([nav.tags.map((t) => t.id), admin.newTagName, admin.newTagColor]).toEqual([['t1', 't2'], '', '#8B5CF6']);
    await admin.toggleMemberTag(nav.members[0]!, created);
    await admin.toggleMemberTag(nav.members[0]!, DEV);
    expect(nav.members[0]!.tags.map((t) => t.id)).toEqual(['t2']);
    expect(fake.callsOf('addMemberTag')[0]!.args).toEqual(['S', 't2', 'bob']);
    expect(fake.callsOf('removeMemberTag')[0]!.args).toEqual(['t1', 'bob']);
  });

  it.each([
    ['a non-image file', new File(['x'], 'notes.txt', { type: 'text/plain' }), null],
    ['an image', new File(['x'], 'icon.png', { type: 'image/png' }), 'https://cdn/icon.png'],
  ])('changing the icon with %s', async (_label, file, expected) => {
    const { admin, nav, upload } = await setup();
    await admin.changeIcon(file);
    expect(nav.currentServer?.icon_url).toBe(expected);
    expect(upload).toHaveBeenCalledTimes(expected ? 1 : 0);
    if (expected) expect(upload.mock.calls[0]![0]).toBe('S');
    expect(admin.iconUploading).toBe(false);
  });

  it('a removal that completes after switching community leaves the new member list alone', async () => {
    const { admin, nav, fake } = await setup();
    fake.hold.add('deleteMembership');
    const removal = admin.removeMember(BOB);
    nav.selectCommunity('other');
    await settle();
    nav.members = [BOB];
    fake.held[0]!.resolve(ok(null));
    await removal;
    expect(nav.members).toEqual([BOB]);
  });
});

describe('channel creation', () => {
  it('clears the name and reloads whatever the backend said, keeping the kind', async () => {
    const { admin, fake } = await setup({ createChannel: failed('refused') });
    admin.newChannelKind = 'voice';
    admin.newChannelName = ' sala ';
    const reloadsBefore = fake.callsOf('listChannels').length;
    await admin.createChannel();
    expect(fake.callsOf('createChannel')[0]!.args).toEqual(['S', 'sala', 'voice']);
    expect(fake.callsOf('listChannels')).toHaveLength(reloadsBefore + 1);
    expect([admin.newChannelName, admin.newChannelKind]).toEqual(['', 'voice']);
  });
});
