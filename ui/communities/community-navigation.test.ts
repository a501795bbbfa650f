import { describe, expect, it, vi } from 'vitest';
import { CommunityNavigation, type SignedInUser } from './community-navigation.svelte';
import { fakeCommunityBackend, failed, ok, settle, type HeldCall } from './fake-community-backend';
import type { Channel, ChannelKind, Server } from '$lib/backend/rows';

const ME: SignedInUser = { id: 'me', email: 'ana@x.com', displayName: 'Ana', avatarUrl: null };
const server = (id: string, owner = 'someone'): Server => ({ id, name: `srv ${id}`, color: null, owner_id: owner, icon_url: null, join_sound_url: null });
const channel = (id: string, kind: ChannelKind = 'text'): Channel => ({ id, name: id, kind });

function setup(answers: Parameters<typeof fakeCommunityBackend>[0] = {}) {
  const fake = fakeCommunityBackend(answers);
  const feeds: { serverId: string; onChange: () => void; leave: ReturnType<typeof vi.fn> }[] = [];
  let user: SignedInUser | null = ME;
  const nav = new CommunityNavigation({
    backend: fake.backend,
    user: () => user,
    openMembersFeed: (serverId, onChange) => {
      const feed = { serverId, onChange, leave: vi.fn(async () => {}) };
      feeds.push(feed);
      return feed;
    },
  });
  return { nav, fake, feeds, signOut: () => (user = null) };
}

describe('stale loads are dropped', () => {
  it('a channel list that arrives after the selection moved on is not applied', async () => {
    const { nav, fake } = setup();
    fake.hold.add('listChannels');
    nav.selectCommunity('A');
    nav.selectCommunity('B');
    const [forA, forB] = fake.held as [HeldCall, HeldCall];
    forB.resolve(ok([channel('b1')]));
    await settle();
    forA.resolve(ok([channel('a1')]));
    await settle();
    expect(nav.channels.map((c) => c.id)).toEqual(['b1']);
  });

  it('an older member reload finishing after a newer one does not overwrite it', async () => {
    const { nav, fake, feeds } = setup();
    fake.hold.add('listMemberRows');
    nav.selectCommunity('A');
    feeds[0]!.onChange();
    const [older, newer] = fake.held as [HeldCall, HeldCall];
    const row = (name: string) => ({ profile_id: name, role: 'membro', profiles: { username: name, avatar_url: null } });
    newer.resolve(ok([row('new')]));
    await settle();
    older.resolve(ok([row('old')]));
    await settle();
    expect(nav.members.map((m) => m.username)).toEqual(['new']);
  });

  it('a failed load keeps the list but the tag list becomes empty', async () => {
    const { nav, fake, feeds } = setup({
      listMemberRows: ok([{ profile_id: 'p1', role: 'weird', profiles: null }]),
      listTags: ok([{ id: 't', server_id: 'A', name: 'x', color: null }]),
    });
    nav.selectCommunity('A');
    await settle();
    expect(nav.members).toEqual([{ profile_id: 'p1', username: 'p1', avatar_url: null, role: 'membro', tags: [] }]);
    fake.answers.listMemberRows = failed('down');
    fake.answers.listTags = failed('down');
    feeds[0]!.onChange();
    await settle();
    expect(nav.members).toHaveLength(1);
    expect(nav.tags).toEqual([]);
  });
});

describe('selection', () => {
  it('another community asks for a channel; coming back restores the channel', async () => {
    const { nav } = setup({
      listMyCommunities: ok([server('A'), server('B')]),
      listChannels: (id: string) => ok(id === 'A' ? [channel('a-text'), channel('a-voice', 'voice')] : [channel('b-text')]),
    });
    nav.sessionChanged(true);
    nav.selectCommunity('A');
    await settle();
    nav.selectChannel('a-text');
    expect(nav.currentChannel?.id).toBe('a-text');
    expect(nav.textChannels.map((c) => c.id)).toEqual(['a-text']);
    expect(nav.voiceChannels.map((c) => c.id)).toEqual(['a-voice']);

    nav.selectCommunity('B');
    await settle();
    expect(nav.currentServer?.id).toBe('B');
    expect(nav.currentChannel).toBeNull();
    expect(nav.selectedChannelId).toBe('a-text');

    nav.selectCommunity('A');
    await settle();
    expect(nav.currentChannel?.id).toBe('a-text');
  });

  it("never shows another community's lists while its own load runs; a visited one shows at once", async () => {
    const { nav, fake } = setup({
      listChannels: (id: string) => ok([channel(`${id}-text`)]),
      listMemberRows: (id: string) => ok([{ profile_id: `${id}-member`, role: 'membro', profiles: null }]),
    });
    nav.selectCommunity('A');
    await settle();
    fake.hold.add('listChannels');
    fake.hold.add('listMemberRows');
    nav.selectCommunity('B');
    expect([nav.channels, nav.members]).toEqual([[], []]);
    nav.selectCommunity('A');
    expect(nav.channels.map((c) => c.id)).toEqual(['A-text']);
    expect(nav.members.map((m) => m.profile_id)).toEqual(['A-member']);
  });

  it('a reload keeps the rows it did not change, so the lists shown are not redrawn', async () => {
    const member = (id: string, username = id) => ({ profile_id: id, role: 'membro', profiles: { username, avatar_url: null } });
    const { nav, fake, feeds } = setup({
      listChannels: ok([channel('c1'), channel('c2')]),
      listMemberRows: ok([member('p1'), member('p2')]),
      listTags: ok([{ id: 't', server_id: 'A', name: 'x', color: null }]),
    });
    nav.selectCommunity('A');
    await settle();
    const [channels, members, tags] = [nav.channels, nav.members, nav.tags];
    await nav.reloadChannels();
    feeds[0]!.onChange();
    await settle();
    expect(nav.channels).toBe(channels);
    expect(nav.members).toBe(members);
    expect(nav.tags).toBe(tags);

    fake.answers.listMemberRows = ok([member('p1'), member('p2', 'renamed'), member('p3')]);
    feeds[0]!.onChange();
    await settle();
    expect(nav.members.map((m) => m.username)).toEqual(['p1', 'renamed', 'p3']);
    expect(nav.members[0]).toBe(members[0]);
  });

  it('the friends tile keeps the selection; a community tile returns to the server view', () => {
    const { nav } = setup();
    nav.selectCommunity('A');
    nav.serverMenuOpen = true;
    nav.showFriends();
    expect([nav.mainView, nav.selectedServerId]).toEqual(['friends', 'A']);
    nav.selectCommunity('A');
    expect([nav.mainView, nav.serverMenuOpen]).toEqual(['server', false]);
  });

  it('leaves the old members channel before following the new one, and ignores its late events', async () => {
    const { nav, fake, feeds } = setup();
    nav.selectCommunity('A');
    nav.selectCommunity('B');
    expect(feeds.map((f) => f.serverId)).toEqual(['A', 'B']);
    expect(feeds[0]!.leave).toHaveBeenCalledOnce();
    expect(feeds[1]!.leave).not.toHaveBeenCalled();
    await settle();
    const before = fake.callsOf('listMemberRows').length;
    feeds[0]!.onChange();
    expect(fake.callsOf('listMemberRows')).toHaveLength(before);
    nav.reset();
    expect(feeds[1]!.leave).toHaveBeenCalledOnce();
    expect([nav.selectedServerId, nav.selectedChannelId, nav.members, nav.communities]).toEqual([null, null, [], []]);
  });

  it('derives owner, role and moderation rights', async () => {
    const { nav } = setup({
      listMyCommunities: ok([server('mine', 'me'), server('theirs')]),
      listMemberRows: ok([{ profile_id: 'me', role: 'moderador', profiles: { username: 'Ana', avatar_url: null } }]),
    });
    nav.sessionChanged(true);
    await settle();
    nav.selectCommunity('mine');
    await settle();
    expect([nav.isOwner, nav.myRole, nav.canModerate]).toEqual([true, 'moderador', true]);
    nav.selectCommunity('theirs');
    await settle();
    expect([nav.isOwner, nav.canModerate]).toEqual([false, true]);
    nav.members = [];
    expect(nav.canModerate).toBe(false);
  });
});

describe('creating a community', () => {
  it('inserts it with its membership, selects it and keeps the friends layout', async () => {
    const created = { ...server('new', 'me'), color: '#F472B6' };
    const { nav, fake } = setup({ createServer: ok(created), listMyCommunities: ok([created]) });
    nav.showFriends();
    nav.openAddServer();
    nav.newServerName = '  Amigos  ';
    nav.newServerColor = '#F472B6';
    await nav.createCommunity();
    expect(fake.callsOf('createServer')[0]!.args).toEqual(['Amigos', '#F472B6', 'me']);
    expect(fake.callsOf('addOwnMembership')[0]!.args).toEqual(['new', 'me']);
    expect([nav.selectedServerId, nav.mainView, nav.addServerOpen, nav.newServerName, nav.newServerColor]).toEqual([
      'new', 'friends', false, '', '#8B5CF6',
    ]);
  });

  it('closes the dialog even when the insert fails, but not for a blank name', async () => {
    const { nav, fake } = setup({ createServer: failed('nope') });
    nav.openAddServer();
    nav.newServerName = '   ';
    await nav.createCommunity();
    expect(nav.addServerOpen).toBe(true);
    expect(fake.callsOf('createServer')).toHaveLength(0);
    nav.newServerName = 'Clube';
    await nav.createCommunity();
    expect([nav.addServerOpen, nav.selectedServerId, nav.newServerName]).toEqual([false, null, 'Clube']);
  });
});

describe('joining by invite', () => {
  it.each([
    ['kivoro.app/convite/', undefined, 'Convite inválido.'],
    ['abc', failed('Convite expirado.'), 'Convite expirado.'],
    ['abc', failed(), 'Convite inválido. Confira o link e tente de novo.'],
    ['abc', ok(null), 'Convite inválido. Confira o link e tente de novo.'],
  ])('%j with answer %j shows %j and keeps the dialog and text', async (text, answer, error) => {
    const { nav } = setup(answer ? { redeemInvite: answer } : {});
    nav.openAddServer();
    nav.addServerMode = 'join';
    nav.inviteText = text;
    await nav.joinByInvite();
    expect([nav.joinError, nav.addServerOpen, nav.inviteText]).toEqual([error, true, text]);
    nav.inviteTextChanged(text + 'x');
    expect(nav.joinError).toBe('');
  });

  it('redeems the code of a pasted link and selects the community with no channel', async () => {
    const { nav, fake } = setup({ redeemInvite: ok('S'), listMyCommunities: ok([server('S')]) });
    nav.selectedChannelId = 'old-channel';
    nav.openAddServer();
    nav.inviteText = ' https://kivoro.app/convite/Zx9 ';
    await nav.joinByInvite();
    expect(fake.callsOf('redeemInvite')[0]!.args).toEqual(['Zx9']);
    expect([nav.addServerOpen, nav.inviteText, nav.selectedServerId, nav.selectedChannelId]).toEqual([false, '', 'S', null]);
    expect(nav.communities.map((s) => s.id)).toEqual(['S']);
  });
});
