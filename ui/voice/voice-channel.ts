// The `voice:` realtime channel behind the session's small interface.
import type { RealtimeChannel } from '@supabase/supabase-js';
import { parseVoiceSignal } from '../backend/realtime-payloads';
import type { PresenceState, VoiceChannel, VoicePresence } from './voice-types';

/** `remove` leaves the channel and lets its name be joined afresh. */
export function voiceChannel(channel: RealtimeChannel, remove: (channel: RealtimeChannel) => Promise<unknown>): VoiceChannel {
  return {
    onPresence(event, handler) {
      channel.on('presence', { event } as { event: 'sync' }, (change?: { leftPresences?: Partial<VoicePresence>[] }) => {
        handler(event === 'leave' ? (change?.leftPresences ?? []) : []);
      });
    },
    onBroadcast(event, handler) {
      channel.on('broadcast', { event }, (message: { payload?: unknown }) => {
        const signal = parseVoiceSignal(event, message.payload);
        if (signal) handler(signal);
      });
    },
    presenceState: () => channel.presenceState() as unknown as PresenceState,
    subscribe(onStatus) {
      channel.subscribe((status) => onStatus(status));
    },
    track: (payload) => channel.track(payload as unknown as Record<string, unknown>),
    untrack: () => channel.untrack(),
    unsubscribe: () => remove(channel),
    send: (event, payload) => channel.send({ type: 'broadcast', event, payload }),
  };
}
