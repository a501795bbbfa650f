// Signed-in pages for the benchmark, made without the test runner's hooks (users come from tests/lib/users.mjs).
import type { Browser, Page } from 'playwright-core';
import type { E2eEnvironment, TestUser } from '../../tests/e2e/harness';

export async function signedInPage(browser: Browser, env: E2eEnvironment, user: TestUser): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 780 }, locale: 'pt-BR' });
  const key = `sb-${new URL(env.backendUrl).hostname.split('.')[0]}-auth-token`;
  await context.addInitScript(([k, v]) => localStorage.setItem(k, v), [key, JSON.stringify(user.session)] as const);
  const page = await context.newPage();
  await page.goto(`${env.appUrl}/`);
  await page.getByRole('button', { name: 'Configurações' }).first().waitFor();
  return page;
}
