// The pages' one way to open a realtime channel: every feed opens its channels here, on the one
// client, so no two holders of a name can meet.
import { backend } from './client';
import { channelOpener } from './channel-opener';
import { liveFeedOpener } from './live-feed';
import { sessionRenewals } from './session-renewal';

export type { ChannelHandle, ChannelOptions } from './channel-opener';
export type { FeedBinding, LiveFeed } from './live-feed';

export const openRealtimeChannel = channelOpener(backend);

/** A feed that opens its channel afresh on every renewed session. */
export const openLiveFeed = liveFeedOpener(openRealtimeChannel, (listener) => sessionRenewals.on('renewed', listener));
