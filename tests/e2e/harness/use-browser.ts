// Kept apart from browser.ts, which benchmarks load outside the test runner.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import { launchBrowser } from './browser';

/**
 * One browser for the test file: launched before its tests, closed after them.
 * Usage at the top of a spec: `const browser = useBrowser();` then `browser()` inside tests.
 */
export function useBrowser(): () => Browser {
  let browser: Browser | undefined;
  beforeAll(async () => {
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
  });
  return () => {
    if (!browser) throw new Error('the browser starts in beforeAll; call browser() inside a test');
    return browser;
  };
}
