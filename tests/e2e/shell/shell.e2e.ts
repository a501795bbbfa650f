import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { expectAccessible, inject, useBrowser, newPage } from '../harness';

const env = inject('kivoro');
const browser = useBrowser();

async function open(path: string): Promise<{ page: Page; errors: string[] }> {
  const { page } = await newPage(browser());
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${env.appUrl}${path}`);
  return { page, errors };
}

// The router makes the icon link absolute once it starts; what matters is where it points.
const iconPath = (page: Page) => page.evaluate(() => new URL(document.querySelector<HTMLLinkElement>('link[rel=icon]')!.href).pathname);

describe('page shells and chrome in a plain browser', () => {
  it('the main shell is pt-BR, dark, titled Kivoro, and its window buttons do nothing outside the host', async () => {
    const { page, errors } = await open('/');
    await page.getByRole('heading', { name: 'Kivoro' }).waitFor();
    expect(await page.evaluate(() => [document.documentElement.lang, document.title])).toEqual(['pt-BR', 'Kivoro']);
    expect(await iconPath(page)).toBe('/favicon.png');

    // Signed out: transparent bar without a line, outline logo only.
    const bar = page.locator('header[data-drag-region]');
    expect(await bar.evaluate((el) => getComputedStyle(el).backgroundColor)).toBe('rgba(0, 0, 0, 0)');
    expect(await bar.evaluate((el) => el.getBoundingClientRect().height)).toBe(32);
    for (const name of ['Minimizar', 'Maximizar', 'Fechar']) await page.getByRole('button', { name }).click();
    await page.getByRole('button', { name: 'Enviar código' }).waitFor();
    expect(errors).toEqual([]);
  });

  it('a path that matches no page shows the error page with its status', async () => {
    const { page } = await open('/nao/existe/');
    await page.getByRole('heading', { name: '404' }).waitFor();
    expect(await page.locator('p').count()).toBe(1);
    await expectAccessible(page, 'error page');
  });

  it('the overlay shell loads with a transparent page and finds the icon from its folder', async () => {
    const { page, errors } = await open('/overlay/');
    await page.waitForLoadState('load');
    // The page's own styles come with its component, so wait for the component, not just the shell.
    await page.getByRole('main', { name: 'Overlay de voz' }).waitFor();
    expect(await iconPath(page)).toBe('/favicon.png');
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgba(0, 0, 0, 0)');
    expect(errors).toEqual([]);
  });
});
