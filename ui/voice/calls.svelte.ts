// The page's one direct call on the browser's media. The main screen lends it the open
// conversation; it ends before sign-out (the hangup still goes out signed in) and when the page goes.
import { account } from '../accounts/session.svelte';
import { onBeforeSignOut } from '../accounts/sign-out';
import { noCall, type CallControl, type ConversationSignals } from '../messaging/call-link';
import { browserMediaPlatform, createHiddenAudioElement, createPeerConnection } from './browser-media';
import { DirectCall } from './direct-call.svelte';
import { relay } from './voice.svelte';

export const directCall: DirectCall = new DirectCall({
  ownId: () => account.userId ?? null,
  captureAudio: browserMediaPlatform().captureAudio,
  refreshRelay: () => relay.refresh(),
  iceServers: () => relay.current,
  createConnection: createPeerConnection,
  createAudioElement: () => createHiddenAudioElement('data-call-peer', directCall.signals?.peerId() ?? ''),
});

/** Connects the call and the conversation both ways; returns the teardown, which ends the call. */
export function startDirectCall(conversation: ConversationSignals & { call: CallControl }): () => void {
  directCall.signals = conversation;
  conversation.call = directCall;
  const offSignOut = onBeforeSignOut(() => {
    directCall.end();
    directCall.forgetNote();
  });
  const endOnHide = () => directCall.end();
  window.addEventListener('pagehide', endOnHide);
  return () => {
    offSignOut();
    window.removeEventListener('pagehide', endOnHide);
    directCall.end();
    directCall.forgetNote();
    if (conversation.call === directCall) conversation.call = noCall();
    if (directCall.signals === conversation) directCall.signals = null;
  };
}
