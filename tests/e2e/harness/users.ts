// Test users: created through the real client library in Node, then signed in on pages.
import { randomUUID } from 'node:crypto';
import { createClient, type Session, type SupabaseClient } from '@supabase/supabase-js';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import WebSocket from 'ws';
import { newPage } from './browser';
import type { E2eEnvironment } from './global-setup';

export interface TestUser {
  name: string;
  email: string;
  password: string;
  id: string;
  session: Session;
  /** A backend client signed in as this user (for seeding data). */
  client: SupabaseClient;
}

export const TEST_PASSWORD = 'senha-de-teste-123';

/** A fresh address no other test uses; the local part is kept readable. */
export function uniqueEmail(localPart = 'pessoa'): string {
  return `${localPart}.${randomUUID().slice(0, 8)}@kivoro.test`;
}

/** A backend client in Node (no stored session; realtime through the ws package). */
export function nodeClient(env: E2eEnvironment): SupabaseClient {
  return createClient(env.backendUrl, env.publishableKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket as unknown as typeof globalThis.WebSocket },
  });
}

export async function createUser(env: E2eEnvironment, name: string): Promise<TestUser> {
  const client = nodeClient(env);
  const email = uniqueEmail(name.toLowerCase().replace(/[^a-z0-9]+/g, '.') || 'pessoa');
  const { data, error } = await client.auth.signUp({ email, password: TEST_PASSWORD, options: { data: { username: name } } });
  if (error || !data.session || !data.user) throw new Error(`sign-up of ${email} failed: ${error?.message ?? 'no session'}`);
  // Like the pages' own bootstrap on first sign-in: the profile row exists from here on.
  await client.from('profiles').upsert({ id: data.user.id, username: name }, { onConflict: 'id' });
  return { name, email, password: TEST_PASSWORD, id: data.user.id, session: data.session, client };
}

/** Several users at once, e.g. createUsers(env, 'Ana', 'Bruno'). */
export function createUsers(env: E2eEnvironment, ...names: string[]): Promise<TestUser[]> {
  return Promise.all(names.map((name) => createUser(env, name)));
}

/** The local-storage key under which the pages' client keeps its session. */
export function sessionStorageKey(backendUrl: string): string {
  return `sb-${new URL(backendUrl).hostname.split('.')[0]}-auth-token`;
}

export interface SignedInOptions {
  /** The page's wait for elements, from its start on (for pages that wait on live results). */
  timeoutMs?: number;
}

/**
 * A page already signed in as the user: the session is put where the pages' client reads it at
 * start, and the page reloads into the main screen without going through the sign-in screen.
 */
export async function openSignedIn(
  browser: Browser,
  env: E2eEnvironment,
  user: TestUser,
  options: SignedInOptions = {},
): Promise<{ context: BrowserContext; page: Page }> {
  const { context, page } = await newPage(browser);
  if (options.timeoutMs !== undefined) page.setDefaultTimeout(options.timeoutMs);
  await page.goto(`${env.appUrl}/`);
  await page.evaluate(
    ({ key, value }) => localStorage.setItem(key, value),
    { key: sessionStorageKey(env.backendUrl), value: JSON.stringify(user.session) },
  );
  await page.reload();
  await page.getByRole('button', { name: 'Configurações' }).first().waitFor();
  return { context, page };
}

/** Several signed-in pages at once, one isolated context each. */
export function openSignedInPages(browser: Browser, env: E2eEnvironment, users: TestUser[], options: SignedInOptions = {}) {
  return Promise.all(users.map((user) => openSignedIn(browser, env, user, options)));
}
