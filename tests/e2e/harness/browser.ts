// Debian's Chromium through playwright-core: one browser per test file, a fresh context per user.
// playwright-core gives every launch a fresh temporary profile folder of its own.
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { keepScreenshot } from './artifacts';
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

/** `extraArgs`: more Chromium switches, e.g. a sound file for the fake microphone. */
export function launchBrowser(extraArgs: readonly string[] = []): Promise<Browser> {
  return chromium.launch({ executablePath: CHROMIUM, args: [...CHROMIUM_ARGS, ...extraArgs], headless: true });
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
  await screenshotOnFailure(page);
  return { context, page };
}

let failureShots = 0;

/** Inside a test, a failure keeps a screenshot of the page as it was (test-results/failed-*.png). */
async function screenshotOnFailure(page: Page): Promise<void> {
  try {
    // Loaded here: benchmarks use these helpers outside the test runner, where it cannot load.
    const { onTestFailed } = await import('vitest');
    onTestFailed(async ({ task }) => {
      const name = `failed-${task.name.replace(/[^a-zA-Z0-9]+/g, '-').slice(0, 60)}-${++failureShots}`;
      await keepScreenshot(page, name).catch(() => {});
    });
  } catch {
    // Outside a running test (beforeAll, benchmarks): nothing to attach to.
  }
}

