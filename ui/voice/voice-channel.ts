// The `voice:` realtime channel behind the session's small interface. The channel opens once an
// earlier one of the same name has left, so every call waits for it, in the order made. Signals
// are checked where they arrive: only well-formed ones reach the session.
import type { RealtimeChannel } from '@supabase/supabase-js';
import type { OpenChannel } from '../backend/channel-opener';
import { parseVoiceSignal } from '../backend/realtime-payloads';
import type { PresenceState, VoiceChannel, VoicePresence } from './voice-types';

export function voiceChannel(open: OpenChannel, name: string, presenceKey: string): VoiceChannel {
  const handle = open(name, { presenceKey });
  let channel: RealtimeChannel | null = null;
  const opened = handle.opened.then((c) => (channel = c));
  const withChannel = <T>(use: (c: RealtimeChannel) => T): Promise<T | 'not open'> =>
    opened.then((c) => (c ? use(c) : 'not open'));
  return {
    onPresence(event, handler) {
      void withChannel((c) =>
        c.on('presence', { event } as { event: 'sync' }, (change?: { leftPresences?: Partial<VoicePresence>[] }) => {
          handler(event === 'leave' ? (change?.leftPresences ?? []) : []);
        }),
      );
    },
    onBroadcast(event, handler) {
      void withChannel((c) =>
        c.on('broadcast', { event }, (message: { payload?: unknown }) => {
          const signal = parseVoiceSignal(event, message.payload);
          if (signal) handler(signal);
        }),
      );
    },
    presenceState: () => (channel?.presenceState() ?? {}) as unknown as PresenceState,
    subscribe(onStatus) {
      void withChannel((c) => c.subscribe((status) => onStatus(status)));
    },
    track: (payload) => withChannel((c) => c.track(payload as unknown as Record<string, unknown>)),
    untrack: () => withChannel((c) => c.untrack()),
    unsubscribe: () => handle.leave(),
    send: (event, payload) => withChannel((c) => c.send({ type: 'broadcast', event, payload })),
  };
}
