// Whether the overlay window follows the voice session. On unless the user switched it off.
import { readText, writeText } from '../shared/local-store';

export const OVERLAY_SETTING_KEY = 'kivoro.overlay';

export class OverlaySetting {
  // Read once, when the main page starts; only an explicit "0" turns it off.
  on = $state(readText(OVERLAY_SETTING_KEY) !== '0');

  toggle(): void {
    this.on = !this.on;
    writeText(OVERLAY_SETTING_KEY, this.on ? '1' : '0');
  }
}

export const overlaySetting = new OverlaySetting();
