import { closeChannel, openChannel } from '../backend/channels';
import { trackedRealtime } from './tracked-realtime';

export const liveRealtime = trackedRealtime({
  open: (name, presenceKey) => openChannel(name, presenceKey === undefined ? {} : { presenceKey }),
  close: (channel) => closeChannel(channel),
});
