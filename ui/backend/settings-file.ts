// Build-time only (vite.config.ts, vitest.config.ts): reads settings.json and applies the
// test override of the backend URL. Never imported by the pages themselves.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { KivoroSettings } from './settings-types';

const SETTINGS_PATH = fileURLToPath(new URL('../../settings.json', import.meta.url));

export function readSettings(env: Record<string, string | undefined>): KivoroSettings {
  const settings = JSON.parse(readFileSync(SETTINGS_PATH, 'utf8')) as KivoroSettings;
  const override = env.KIVORO_BACKEND_URL?.trim();
  if (override) {
    const local = new URL(settings.backendUrl).host;
    settings.backendUrl = override.replace(/\/+$/, '');
    // The local backend serves the relay credentials too, so they move with it.
    if (settings.relayHost === local) settings.relayHost = new URL(settings.backendUrl).host;
  }
  return settings;
}
