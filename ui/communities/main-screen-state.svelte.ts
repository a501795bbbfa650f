// The main screen's state, one instance for the page: other subsystems read the selection and
// the helpers from here and install their hooks on `communities.hooks`.
import { account } from '$lib/accounts/session.svelte';
import { backend } from '$lib/backend/client';
import { openLiveFeed, openRealtimeChannel } from '$lib/backend/channels';
import { settings } from '$lib/backend/settings';
import { uploadFile } from '$lib/backend/upload';
import { CommunityAdmin } from './community-admin.svelte';
import { supabaseCommunityBackend } from './community-backend';
import { CommunityNavigation, type SignedInUser } from './community-navigation.svelte';
import { GlobalPresence } from './global-presence.svelte';
import { membersFeedOn } from './members-channel';

const communityBackend = supabaseCommunityBackend(backend);

function signedInUser(): SignedInUser | null {
  const session = account.session;
  if (!session) return null;
  return { id: session.user.id, email: session.user.email ?? null, displayName: account.displayName, avatarUrl: account.avatarUrl };
}

export const communities = new CommunityNavigation({
  backend: communityBackend,
  openMembersFeed: membersFeedOn(openLiveFeed),
  user: signedInUser,
});

export const communityAdmin = new CommunityAdmin({
  backend: communityBackend,
  nav: communities,
  userId: () => account.userId,
  invitePrefix: settings.inviteLinkPrefix,
  uploadIcon: (serverId, file) => uploadFile('servers', serverId, file),
  writeClipboard: (text) => navigator.clipboard.writeText(text),
});

export const globalPresence = new GlobalPresence(openRealtimeChannel);

/** `isOnline` for the friends list and direct conversations. */
export const isOnline = (userId: string): boolean => globalPresence.isOnline(userId);
