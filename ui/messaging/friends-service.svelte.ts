// The page's one friends list, on the real backend and its realtime channel.
import { backend } from '$lib/backend/client';
import { openLiveFeed } from '$lib/backend/channels';
import { supabaseFriendsBackend } from './friends-backend';
import { friendshipsFeedOn } from './friendships-feed';
import { Friends } from './friends.svelte';

export const friends = new Friends({ backend: supabaseFriendsBackend(backend), openFeed: friendshipsFeedOn(openLiveFeed) });
