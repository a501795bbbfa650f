// Window-level key and blur listeners for push-to-talk and key capture, installed for the page's lifetime.
import type { AudioControls } from './audio-controls';
import { keyDownAction } from './push-to-talk';
import type { AudioSettings, VoiceState } from './voice-state.svelte';

export function installPushToTalkKeys(target: Window, state: VoiceState, settings: AudioSettings, controls: AudioControls): () => void {
  // Capture phase: these run before the main screen's Escape handling and see the key first.
  const keydown = (event: KeyboardEvent) => {
    const action = keyDownAction(event, {
      capturing: settings.capturingKey,
      pttKey: settings.pttKey,
      pttEnabled: settings.pttEnabled,
      inVoiceChannel: state.channelId !== null,
    });
    switch (action.kind) {
      case 'capture-cancel':
        event.preventDefault();
        event.stopImmediatePropagation();
        controls.stopKeyCapture();
        break;
      case 'capture-set':
        event.preventDefault();
        event.stopImmediatePropagation();
        controls.setKey(action.code);
        break;
      case 'ptt-press':
        event.preventDefault();
        controls.pttPress();
        break;
      case 'ptt-repeat':
        event.preventDefault();
        break;
    }
  };
  const keyup = (event: KeyboardEvent) => {
    if (event.code === settings.pttKey) controls.pttRelease();
  };
  const blur = () => controls.pttRelease();
  target.addEventListener('keydown', keydown, true);
  target.addEventListener('keyup', keyup, true);
  target.addEventListener('blur', blur);
  return () => {
    target.removeEventListener('keydown', keydown, true);
    target.removeEventListener('keyup', keyup, true);
    target.removeEventListener('blur', blur);
  };
}
