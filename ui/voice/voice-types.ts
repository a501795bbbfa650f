// Records and payloads of a voice channel session, and the small seams its logic is written against.

export type ConnectionState = 'idle' | 'connecting' | 'connected' | 'error';

export interface Participant {
  user_id: string;
  username: string;
  muted: boolean;
  sharing: boolean;
}

/** Tracked by every member under the presence key equal to its own user id. */
export interface VoicePresence {
  user_id: string;
  username: string;
  muted: boolean;
  sharing: boolean;
}

export type SignalEvent = 'webrtc-offer' | 'webrtc-answer' | 'webrtc-ice-candidate';

export interface SignalPayload {
  from?: string;
  to?: string;
  sdp?: RTCSessionDescriptionInit;
  candidate?: RTCIceCandidateInit;
}

/** Presence key → entries announced under it, oldest first. */
export type PresenceState = Record<string, readonly Partial<VoicePresence>[]>;

export type ChannelStatus = 'SUBSCRIBED' | 'CHANNEL_ERROR' | 'TIMED_OUT' | 'CLOSED' | string;

/** The voice realtime channel as the session uses it (a thin wrapper over the backend client's channel). */
export interface VoiceChannel {
  onPresence(event: 'sync' | 'join' | 'leave', handler: (leftEntries: readonly Partial<VoicePresence>[]) => void): void;
  onBroadcast(event: SignalEvent, handler: (payload: SignalPayload) => void): void;
  presenceState(): PresenceState;
  subscribe(onStatus: (status: ChannelStatus) => void): void;
  track(payload: VoicePresence): Promise<unknown>;
  untrack(): Promise<unknown>;
  unsubscribe(): Promise<unknown>;
  send(event: SignalEvent, payload: SignalPayload): Promise<unknown>;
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
