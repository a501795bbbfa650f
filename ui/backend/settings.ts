import type { KivoroSettings } from './settings-types';

declare const __KIVORO_SETTINGS__: KivoroSettings;

/** The build-time settings, compiled into the pages. */
export const settings: Readonly<KivoroSettings> = Object.freeze({ ...__KIVORO_SETTINGS__ });
