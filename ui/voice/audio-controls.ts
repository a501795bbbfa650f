// The audio rows of the settings dialog: devices, capture options and push-to-talk. They change the
// settings and the rows' own state; what a change means for a running voice session is reported.
import { deviceLists } from './audio-devices';
import type { AudioPanel, AudioSettings } from './audio-settings.svelte';
import type { MediaPlatform } from './microphone';

export interface AudioControlEvents {
  /** Another input or other capture options: a live capture must be replaced. */
  captureChanged(): void;
  /** Another output device for the remote audio. */
  outputChanged(): void;
  /** Push-to-talk switched, or its key changed: nothing counts as held any more. */
  pushToTalkChanged(): void;
}

export interface ControlsDeps {
  settings: AudioSettings;
  panel: AudioPanel;
  platform: Pick<MediaPlatform, 'enumerateDevices'>;
  /** A capture is being replaced: the input picker waits. */
  reacquiring(): boolean;
  events: AudioControlEvents;
}

/** Refreshes the device lists; a chosen device that went away falls back to the system default. */
export async function enumerateDevices(platform: Pick<MediaPlatform, 'enumerateDevices'>, settings: AudioSettings, panel: AudioPanel): Promise<void> {
  if (!platform.enumerateDevices) return;
  try {
    const lists = deviceLists(await platform.enumerateDevices());
    panel.showDevices(lists);
    settings.keepListed(lists);
  } catch {
    // The lists keep what they had.
  }
}

export class AudioControls {
  constructor(private readonly deps: ControlsDeps) {}

  enumerateDevices(): Promise<void> {
    return enumerateDevices(this.deps.platform, this.deps.settings, this.deps.panel);
  }

  chooseInput(deviceId: string): void {
    this.deps.settings.chooseInput(deviceId);
    this.deps.panel.closeMenus();
    this.deps.events.captureChanged();
  }

  chooseOutput(deviceId: string): void {
    this.deps.settings.chooseOutput(deviceId);
    this.deps.panel.closeMenus();
    this.deps.events.outputChanged();
  }

  toggleInputMenu(): void {
    if (!this.deps.reacquiring()) this.deps.panel.toggleInputMenu();
  }

  toggleOutputMenu(): void {
    this.deps.panel.toggleOutputMenu();
  }

  setSensitivity(value: number): void {
    this.deps.settings.setSensitivity(value);
  }

  toggleEchoCancellation(): void {
    this.deps.settings.toggleEchoCancellation();
    this.deps.events.captureChanged();
  }

  toggleNoiseSuppression(): void {
    this.deps.settings.toggleNoiseSuppression();
    this.deps.events.captureChanged();
  }

  togglePtt(): void {
    this.deps.settings.togglePtt();
    this.deps.panel.stopKeyCapture();
    this.deps.events.pushToTalkChanged();
  }

  startKeyCapture(): void {
    this.deps.panel.startKeyCapture();
  }

  stopKeyCapture(): void {
    this.deps.panel.stopKeyCapture();
  }

  setKey(code: string): void {
    this.deps.settings.setPttKey(code);
    this.deps.panel.stopKeyCapture();
    this.deps.events.pushToTalkChanged();
  }
}
