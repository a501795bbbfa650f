import { closeChannel, openChannel } from '../backend/channels';
import type { RealtimeAccess } from './realtime-access';

export const liveRealtime: RealtimeAccess = {
  open: (name, presenceKey) => openChannel(name, presenceKey === undefined ? {} : { presenceKey }),
  remove: (channel) => closeChannel(channel),
};
