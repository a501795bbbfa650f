import { describe, expect, it } from 'vitest';
import { callTransition, lostConnectionText, type CallEvent, type CallState } from './call-transitions';

const STATES: CallState[] = ['idle', 'calling', 'ringing', 'connecting', 'connected'];

// For each event, the state reached from idle, calling, ringing, connecting, connected (in that order).
const TABLE: [CallEvent, CallState[]][] = [
  ['microphone-obtained', ['calling', 'calling', 'ringing', 'connecting', 'connected']],
  ['offer-received', ['ringing', 'calling', 'ringing', 'connecting', 'connected']],
  ['answer-microphone-refused', ['idle', 'calling', 'idle', 'connecting', 'connected']],
  ['answer-sent', ['idle', 'calling', 'connecting', 'connecting', 'connected']],
  ['declined', ['idle', 'calling', 'idle', 'connecting', 'connected']],
  ['answer-applied', ['idle', 'connecting', 'ringing', 'connecting', 'connected']],
  ['connection-connected', ['idle', 'connected', 'ringing', 'connected', 'connected']],
  ['hung-up', ['idle', 'idle', 'idle', 'idle', 'idle']],
];

describe('call transitions', () => {
  it.each(TABLE)('%s', (event, expected) => {
    expect(STATES.map((state) => callTransition(state, event))).toEqual(expected);
  });

  it('a lost connection reads as dropped only once the call was up', () => {
    expect(STATES.map(lostConnectionText)).toEqual([
      'Não foi possível conectar a chamada.',
      'Não foi possível conectar a chamada.',
      'Não foi possível conectar a chamada.',
      'Não foi possível conectar a chamada.',
      'A chamada caiu.',
    ]);
  });
});
