// The direct call's states and the only moves between them; anything else leaves the state as it is.

export type CallState = 'idle' | 'calling' | 'ringing' | 'connecting' | 'connected';

export type CallEvent =
  | 'microphone-obtained' // placing a call got the microphone
  | 'offer-received'
  | 'answer-microphone-refused'
  | 'answer-sent'
  | 'declined'
  | 'answer-applied' // the friend's answer reached the caller's connection
  | 'connection-connected'
  | 'hung-up'; // also how a failed or closed connection ends the call

export function callTransition(state: CallState, event: CallEvent): CallState {
  switch (event) {
    case 'microphone-obtained':
      return state === 'idle' ? 'calling' : state;
    case 'offer-received':
      return state === 'idle' || state === 'ringing' ? 'ringing' : state;
    case 'answer-microphone-refused':
    case 'declined':
      return state === 'ringing' ? 'idle' : state;
    case 'answer-sent':
      return state === 'ringing' ? 'connecting' : state;
    case 'answer-applied':
      return state === 'calling' ? 'connecting' : state;
    case 'connection-connected':
      return state === 'calling' || state === 'connecting' ? 'connected' : state;
    case 'hung-up':
      return 'idle';
  }
}

export const CALL_TEXTS = {
  noCapture: 'Este ambiente não permite captura de áudio.',
  microphoneRefused: 'Não conseguimos acessar seu microfone.',
  placeFailed: 'Não deu pra iniciar a chamada.',
  answerFailed: 'Não deu pra atender a chamada.',
  connectFailed: 'Não foi possível conectar a chamada.',
  dropped: 'A chamada caiu.',
} as const;

/** What a lost connection says: a call that was up dropped; anything earlier never connected. */
export function lostConnectionText(state: CallState): string {
  return state === 'connected' ? CALL_TEXTS.dropped : CALL_TEXTS.connectFailed;
}

export const CALL_STATUS_LABELS: Record<Exclude<CallState, 'idle'>, string> = {
  calling: 'Chamando…',
  ringing: 'Chamada recebida',
  connecting: 'Conectando…',
  connected: 'Em chamada',
};
