// The `voice:` realtime channel behind the session's small interface.
import type { RealtimeChannel } from '@supabase/supabase-js';
import type { PresenceState, SignalEvent, SignalPayload, VoiceChannel, VoicePresence } from './voice-types';

/** `remove` leaves the channel and lets its name be joined afresh. */
export function voiceChannel(channel: RealtimeChannel, remove: (channel: RealtimeChannel) => Promise<unknown>): VoiceChannel {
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
    unsubscribe: () => remove(channel),
    send: (event: SignalEvent, payload: SignalPayload) => channel.send({ type: 'broadcast', event, payload }),
  };
}
