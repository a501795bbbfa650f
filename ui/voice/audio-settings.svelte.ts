// The user's audio choices, and apart from them what the settings rows show while open. Each is
// changed only through its own methods.
import type { DeviceEntry, DeviceLists } from './audio-devices';
import { keepIfListed } from './audio-devices';
import { storePttKey } from './push-to-talk';

export const MIN_SENSITIVITY = 0;
export const MAX_SENSITIVITY = 100;

/** Page-wide audio settings; only the push-to-talk key outlives the page. */
export class AudioSettings {
  inputDeviceId = $state('');
  outputDeviceId = $state('');
  sensitivity = $state(60);
  echoCancellation = $state(true);
  noiseSuppression = $state(true);
  pttEnabled = $state(false);
  pttKey: string = $state('');

  constructor(pttKey: string) {
    this.pttKey = pttKey;
  }

  chooseInput(deviceId: string): void {
    this.inputDeviceId = deviceId;
  }

  chooseOutput(deviceId: string): void {
    this.outputDeviceId = deviceId;
  }

  /** A chosen input that failed: the system default from now on. */
  forgetInput(): void {
    this.inputDeviceId = '';
  }

  /** Choices whose device went away fall back to the system default. */
  keepListed(lists: DeviceLists): void {
    this.inputDeviceId = keepIfListed(this.inputDeviceId, lists.inputs);
    this.outputDeviceId = keepIfListed(this.outputDeviceId, lists.outputs);
  }

  /** Whole percent, kept within the slider's range; anything else keeps the old value. */
  setSensitivity(value: number): void {
    if (!Number.isFinite(value)) return;
    this.sensitivity = Math.min(MAX_SENSITIVITY, Math.max(MIN_SENSITIVITY, Math.round(value)));
  }

  toggleEchoCancellation(): void {
    this.echoCancellation = !this.echoCancellation;
  }

  toggleNoiseSuppression(): void {
    this.noiseSuppression = !this.noiseSuppression;
  }

  togglePtt(): void {
    this.pttEnabled = !this.pttEnabled;
  }

  setPttKey(code: string): void {
    this.pttKey = code;
    storePttKey(code);
  }
}

/** Page-only state of the audio rows: the device lists, which picker is open, key capture. */
export class AudioPanel {
  inputs = $state<DeviceEntry[]>([]);
  outputs = $state<DeviceEntry[]>([]);
  inputMenuOpen = $state(false);
  outputMenuOpen = $state(false);
  capturingKey = $state(false);

  showDevices(lists: DeviceLists): void {
    this.inputs = lists.inputs;
    this.outputs = lists.outputs;
  }

  toggleInputMenu(): void {
    this.outputMenuOpen = false;
    this.inputMenuOpen = !this.inputMenuOpen;
  }

  toggleOutputMenu(): void {
    this.outputMenuOpen = !this.outputMenuOpen;
    this.inputMenuOpen = false;
  }

  closeMenus(): void {
    this.inputMenuOpen = false;
    this.outputMenuOpen = false;
  }

  startKeyCapture(): void {
    this.capturingKey = true;
  }

  stopKeyCapture(): void {
    this.capturingKey = false;
  }
}
