// The `voice:` realtime channel behind the session's small interface.
import type { RealtimeChannel } from '@supabase/supabase-js';
import type { PresenceState, SignalEvent, SignalPayload, VoiceChannel, VoicePresence } from './voice-types';

export interface ChannelAccess {
  open(name: string, presenceKey: string): RealtimeChannel;
  remove(channel: RealtimeChannel): Promise<unknown>;
}

export function voiceChannel(access: ChannelAccess, name: string, presenceKey: string): VoiceChannel {
  const channel = access.open(name, presenceKey);
  return {
    onPresence(event, handler) {
      channel.on('presence', { event } as { event: 'sync' }, (change?: { leftPresences?: Partial<VoicePresence>[] }) => {
        handler(event === 'leave' ? (change?.leftPresences ?? []) : []);
      });
    },
    onBroadcast(event, handler) {
      channel.on('broadcast', { event }, (message: { payload?: SignalPayload }) => handler(message.payload ?? {}));
    },
    presenceState: () => channel.presenceState() as unknown as PresenceState,
    subscribe(onStatus) {
      channel.subscribe((status) => onStatus(status));
    },
    track: (payload) => channel.track(payload as unknown as Record<string, unknown>),
    untrack: () => channel.untrack(),
    unsubscribe: () => access.remove(channel),
    send: (event: SignalEvent, payload: SignalPayload) => channel.send({ type: 'broadcast', event, payload }),
  };
}
