import { describe, expect, it } from 'vitest';
import { parseCallSignal, parseVoiceSignal } from './realtime-payloads';

const sdp = { type: 'offer', sdp: 'v=0' };
const candidate = { candidate: 'candidate:1', sdpMid: '0', sdpMLineIndex: 0, usernameFragment: 'u' };

describe('signals are checked once, where they arrive', () => {
  it.each([
    ['an offer', 'webrtc-offer', { from: 'a', to: 'b', sdp }, { from: 'a', to: 'b', sdp }],
    ['a candidate, copied field by field', 'webrtc-ice-candidate', { from: 'a', to: 'b', candidate: { ...candidate, extra: 1 }, more: 2 }, { from: 'a', to: 'b', candidate }],
    ['no sender', 'webrtc-offer', { to: 'b', sdp }, null],
    ['an empty sender', 'webrtc-answer', { from: '', to: 'b', sdp }, null],
    ['no addressee', 'webrtc-offer', { from: 'a', sdp }, null],
    ['a description of another type', 'webrtc-offer', { from: 'a', to: 'b', sdp: { type: 'rollback', sdp: '' } }, null],
    ['a description without text', 'webrtc-answer', { from: 'a', to: 'b', sdp: { type: 'answer' } }, null],
    ['a candidate line that is not text', 'webrtc-ice-candidate', { from: 'a', to: 'b', candidate: { candidate: 7 } }, null],
    ['a media line index that is not a number', 'webrtc-ice-candidate', { from: 'a', to: 'b', candidate: { candidate: 'c', sdpMLineIndex: '0' } }, null],
    ['no payload', 'webrtc-offer', undefined, null],
  ] as const)('voice: %s', (_, event, payload, parsed) => expect(parseVoiceSignal(event, payload)).toEqual(parsed));

  it.each([
    ['a hangup keeps only the sender', 'dm-call-hangup', { from: 'a', sdp }, { from: 'a' }],
    ['an offer', 'dm-call-offer', { from: 'a', sdp }, { from: 'a', sdp }],
    ['an answer without a description', 'dm-call-answer', { from: 'a' }, null],
    ['a candidate without a sender', 'dm-call-candidate', { candidate }, null],
    ['a list instead of a record', 'dm-call-hangup', ['a'], null],
  ] as const)('call: %s', (_, event, payload, parsed) => expect(parseCallSignal(event, payload)).toEqual(parsed));
});
