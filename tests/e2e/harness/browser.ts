// Debian's Chromium through playwright-core: one browser per test file, a fresh context per user.
// playwright-core gives every launch a fresh temporary profile folder of its own.
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { CHROMIUM } from './paths';

const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
  '--use-fake-ui-for-media-stream',
  '--use-fake-device-for-media-stream',
];

const ELEMENT_TIMEOUT_MS = 10_000;

export function launchBrowser(): Promise<Browser> {
  return chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS, headless: true });
}

/** A new isolated browser context (its own local storage) and page, at the main window's size. */
export async function newPage(browser: Browser): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({
    viewport: { width: 1200, height: 780 },
    locale: 'pt-BR',
    permissions: ['microphone', 'camera', 'notifications'],
  });
  // Fail a missing element within seconds rather than the default half minute.
  context.setDefaultTimeout(ELEMENT_TIMEOUT_MS);
  const page = await context.newPage();
  return { context, page };
}
