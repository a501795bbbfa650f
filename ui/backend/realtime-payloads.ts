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

export const VOICE_SIGNAL_EVENTS = ['webrtc-offer', 'webrtc-answer', 'webrtc-ice-candidate'] as const;
export type VoiceSignalEvent = (typeof VOICE_SIGNAL_EVENTS)[number];

export const CALL_SIGNAL_EVENTS = ['dm-call-offer', 'dm-call-answer', 'dm-call-candidate', 'dm-call-hangup'] as const;
export type CallSignalEvent = (typeof CALL_SIGNAL_EVENTS)[number];

type Fields = Record<string, unknown>;

const isObject = (value: unknown): value is Fields => typeof value === 'object' && value !== null && !Array.isArray(value);
const optional = <T>(value: unknown, is: (v: unknown) => v is T): value is T | null | undefined => value === undefined || value === null || is(value);
const isString = (v: unknown): v is string => typeof v === 'string';
const isNumber = (v: unknown): v is number => typeof v === 'number';

function description(value: unknown): SerialisedDescription | null {
  if (!isObject(value) || (value.type !== 'offer' && value.type !== 'answer') || !isString(value.sdp)) return null;
  return { type: value.type, sdp: value.sdp };
}

function candidate(value: unknown): SerialisedCandidate | null {
  if (!isObject(value) || !isString(value.candidate)) return null;
  const { sdpMid, sdpMLineIndex, usernameFragment } = value;
  if (!optional(sdpMid, isString) || !optional(sdpMLineIndex, isNumber) || !optional(usernameFragment, isString)) return null;
  return { candidate: value.candidate, sdpMid, sdpMLineIndex, usernameFragment };
}

/** The sender's id: a non-empty string. */
function sender(payload: unknown): string | null {
  return isObject(payload) && isString(payload.from) && payload.from !== '' ? payload.from : null;
}

/** A voice signal as it arrived, checked and copied field by field; null when it is not one. */
export function parseVoiceSignal<E extends VoiceSignalEvent>(event: E, payload: unknown): VoiceSignals[E] | null {
  const from = sender(payload);
  if (from === null || !isObject(payload) || !isString(payload.to)) return null;
  const to = payload.to;
  if (event === 'webrtc-ice-candidate') {
    const found = candidate(payload.candidate);
    return found ? ({ from, to, candidate: found } as VoiceSignals[E]) : null;
  }
  const sdp = description(payload.sdp);
  return sdp ? ({ from, to, sdp } as VoiceSignals[E]) : null;
}

/** A direct-call signal as it arrived, checked and copied field by field; null when it is not one. */
export function parseCallSignal<E extends CallSignalEvent>(event: E, payload: unknown): DirectCallSignals[E] | null {
  const from = sender(payload);
  if (from === null || !isObject(payload)) return null;
  if (event === 'dm-call-hangup') return { from } as DirectCallSignals[E];
  if (event === 'dm-call-candidate') {
    const found = candidate(payload.candidate);
    return found ? ({ from, candidate: found } as DirectCallSignals[E]) : null;
  }
  const sdp = description(payload.sdp);
  return sdp ? ({ from, sdp } as DirectCallSignals[E]) : null;
}
