// Broadcast and presence payloads of the realtime channels, all in one place.

/** `typing` broadcast on `messages:<channel id>`. */
export interface TypingNotice {
  user_id: string;
  username: string;
}

/** Presence tracked on `presence:global` (key = own user id). */
export interface GlobalPresence {
  user_id: string;
}

/** Presence tracked on `voice:<channel id>` (key = own user id). */
export interface VoicePresence {
  user_id: string;
  username: string;
  muted: boolean;
  sharing: boolean;
}

/** A session description in its serialised form. */
export interface SerialisedDescription {
  type: 'offer' | 'answer';
  sdp: string;
}

/** A candidate in its serialised form. */
export interface SerialisedCandidate {
  candidate: string;
  sdpMid?: string | null;
  sdpMLineIndex?: number | null;
  usernameFragment?: string | null;
}

interface VoiceAddressed {
  from: string;
  to: string;
}

/** Broadcasts on `voice:<channel id>`, by event name. */
export interface VoiceSignals {
  'webrtc-offer': VoiceAddressed & { sdp: SerialisedDescription };
  'webrtc-answer': VoiceAddressed & { sdp: SerialisedDescription };
  'webrtc-ice-candidate': VoiceAddressed & { candidate: SerialisedCandidate };
}

/** Broadcasts on `dm:<dm channel id>`, by event name. */
export interface DirectCallSignals {
  'dm-call-offer': { from: string; sdp: SerialisedDescription };
  'dm-call-answer': { from: string; sdp: SerialisedDescription };
  'dm-call-candidate': { from: string; candidate: SerialisedCandidate };
  'dm-call-hangup': { from: string };
}
