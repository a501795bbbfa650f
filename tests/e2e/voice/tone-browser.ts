// The voice specs' browser: its fake microphones play a steady tone (kept apart from support.ts,
// which the benchmarks load outside the test runner).
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchBrowser } from '../harness';
import { fakeMicrophoneArgs, writeToneFile } from './support';

/** One Chromium per spec file whose fake microphones play the tone; returns a getter. */
export function useToneBrowser(): () => Browser {
  let browser: Browser | undefined;
  let folder = '';
  beforeAll(async () => {
    folder = await mkdtemp(join(tmpdir(), 'kivoro-voice-'));
    browser = await launchBrowser(fakeMicrophoneArgs(await writeToneFile(folder)));
  });
  afterAll(async () => {
    await browser?.close();
    if (folder) await rm(folder, { recursive: true, force: true });
  });
  return () => browser!;
}

