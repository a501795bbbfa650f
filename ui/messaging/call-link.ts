// Where a direct conversation and a direct call meet. The conversation's realtime channel carries
// the call's signals, and opening or closing a conversation ends a running call. Neither side
// imports the other's module: the main screen connects them.

import type { CallSignalEvent } from '../backend/realtime-payloads';

export { CALL_SIGNAL_EVENTS, type CallSignalEvent } from '../backend/realtime-payloads';

/** What the open conversation lends the call. */
export interface ConversationSignals {
  /** The friend whose conversation is open, or null. */
  peerId(): string | null;
  /** True while the open conversation's channel id is known, so signals can be sent. */
  ready(): boolean;
  /**
   * Broadcasts `event` on the open conversation's channel with `from` (the user's id) followed by
   * `fields` (a field of the same name wins); nothing without a signed-in user or a channel id.
   */
  send(event: CallSignalEvent, fields: Record<string, unknown>): void;
}

/** What the call lends the conversation. */
export interface CallControl {
  /** A call signal that arrived on the open conversation's channel, as the channel delivered it. */
  receive(event: CallSignalEvent, payload: unknown): void;
  /** Hangs up any call that is not idle (conversation opened or closed, sign-out). */
  end(): void;
}

export function noCall(): CallControl {
  return { receive: () => {}, end: () => {} };
}
