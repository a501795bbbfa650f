// Window-level key and blur listeners for push-to-talk and key capture, installed for the page's lifetime.
import type { AudioControls } from './audio-controls';
import type { AudioPanel, AudioSettings } from './audio-settings.svelte';
import { keyDownAction } from './push-to-talk';

export interface PushToTalkKeysDeps {
  inVoiceChannel(): boolean;
  settings: Pick<AudioSettings, 'pttKey' | 'pttEnabled'>;
  panel: Pick<AudioPanel, 'capturingKey'>;
  controls: Pick<AudioControls, 'stopKeyCapture' | 'setKey'>;
  /** Holding and letting go of the push-to-talk key. */
  talk: { pttPress(): void; pttRelease(): void };
}

export function installPushToTalkKeys(target: Window, deps: PushToTalkKeysDeps): () => void {
  const { settings, panel, controls, talk } = deps;
  // Capture phase: these run before the main screen's Escape handling and see the key first.
  const keydown = (event: KeyboardEvent) => {
    const action = keyDownAction(event, {
      capturing: panel.capturingKey,
      pttKey: settings.pttKey,
      pttEnabled: settings.pttEnabled,
      inVoiceChannel: deps.inVoiceChannel(),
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
        talk.pttPress();
        break;
      case 'ptt-repeat':
        event.preventDefault();
        break;
    }
  };
  const keyup = (event: KeyboardEvent) => {
    if (event.code === settings.pttKey) talk.pttRelease();
  };
  const blur = () => talk.pttRelease();
  target.addEventListener('keydown', keydown, true);
  target.addEventListener('keyup', keyup, true);
  target.addEventListener('blur', blur);
  return () => {
    target.removeEventListener('keydown', keydown, true);
    target.removeEventListener('keyup', keyup, true);
    target.removeEventListener('blur', blur);
  };
}
