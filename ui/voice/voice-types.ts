// Records of a voice channel session, and the small seams its logic is written against.
import type { VoicePresence, VoiceSignalEvent, VoiceSignals } from '../backend/realtime-payloads';

export type { VoicePresence } from '../backend/realtime-payloads';

export type ConnectionState = 'idle' | 'connecting' | 'connected' | 'error';

export interface Participant {
  user_id: string;
  username: string;
  muted: boolean;
  sharing: boolean;
}

/** Presence key → entries announced under it, oldest first. */
export type PresenceState = Record<string, readonly Partial<VoicePresence>[]>;

export type ChannelStatus = 'SUBSCRIBED' | 'CHANNEL_ERROR' | 'TIMED_OUT' | 'CLOSED' | string;

/** The voice realtime channel as the session uses it (a thin wrapper over the backend client's channel). */
export interface VoiceChannel {
  onPresence(event: 'sync' | 'join' | 'leave', handler: (leftEntries: readonly Partial<VoicePresence>[]) => void): void;
  /** Only well-formed signals reach the handler. */
  onBroadcast<E extends VoiceSignalEvent>(event: E, handler: (payload: VoiceSignals[E]) => void): void;
  presenceState(): PresenceState;
  subscribe(onStatus: (status: ChannelStatus) => void): void;
  track(payload: VoicePresence): Promise<unknown>;
  untrack(): Promise<unknown>;
  unsubscribe(): Promise<unknown>;
  send<E extends VoiceSignalEvent>(event: E, payload: VoiceSignals[E]): Promise<unknown>;
}

export interface SignedInVoiceUser {
  id: string;
  /** `myDisplayName` of the main screen. */
  displayName: string;
}

/** The analyser side of an audio source: what the level reading needs. */
export interface LevelSource {
  readonly fftSize: number;
  getByteTimeDomainData(array: Uint8Array): void;
}

export interface AnalyserPair {
  source: { disconnect(): void };
  analyser: LevelSource;
}
