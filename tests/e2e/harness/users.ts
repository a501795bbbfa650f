// Test users for the specs: the one seeding of tests/lib/users.mjs against the run's backend, then signed in on pages.
import type { SupabaseClient } from '@supabase/supabase-js';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import * as seed from '../../lib/users.mjs';
import type { TestUser } from '../../lib/users.mjs';
import { newPage } from './browser';
import type { E2eEnvironment } from './global-setup';

export { TEST_PASSWORD, uniqueEmail, type TestUser } from '../../lib/users.mjs';

// The main screen is the whole start of the pages (bundle, session, first queries), not one element: on a
// loaded machine it takes longer than an element's usual wait.
const MAIN_SCREEN_TIMEOUT_MS = 30_000;

const backendOf = (env: E2eEnvironment) => ({ url: env.backendUrl, publishableKey: env.publishableKey });

/** A backend client in Node (no stored session; realtime through the ws package). */
export function nodeClient(env: E2eEnvironment): SupabaseClient {
  return seed.nodeClient(backendOf(env));
}

/** A user with a profiles row named `name`, e.g. createUser(env, 'Ana'). */
export function createUser(env: E2eEnvironment, name: string): Promise<TestUser> {
  return seed.createUser(backendOf(env), name);
}

/** Several users at once, e.g. createUsers(env, 'Ana', 'Bruno'). */
export function createUsers(env: E2eEnvironment, ...names: string[]): Promise<TestUser[]> {
  return seed.createUsers(backendOf(env), ...names);
}

/** The local-storage key under which the pages' client keeps its session. */
export function sessionStorageKey(backendUrl: string): string {
  return `sb-${new URL(backendUrl).hostname.split('.')[0]}-auth-token`;
}

/**
 * A page already signed in as the user: the session is put where the pages' client reads it at
 * start, and the page reloads into the main screen without going through the sign-in screen.
 */
export async function openSignedIn(
  browser: Browser,
  env: E2eEnvironment,
  user: TestUser,
): Promise<{ context: BrowserContext; page: Page }> {
  const { context, page } = await newPage(browser);
  await page.goto(`${env.appUrl}/`);
  await page.evaluate(
    ({ key, value }) => localStorage.setItem(key, value),
    { key: sessionStorageKey(env.backendUrl), value: JSON.stringify(user.session) },
  );
  await page.reload();
  await page.getByRole('button', { name: 'Configurações' }).first().waitFor({ timeout: MAIN_SCREEN_TIMEOUT_MS });
  return { context, page };
}

/** Several signed-in pages at once, one isolated context each. */
export function openSignedInPages(browser: Browser, env: E2eEnvironment, users: TestUser[]) {
  return Promise.all(users.map((user) => openSignedIn(browser, env, user)));
}
