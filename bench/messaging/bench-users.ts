// Users and signed-in pages for the benchmark, made without the test runner's hooks.
import { randomUUID } from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import type { Browser, Page } from 'playwright-core';
import WebSocket from 'ws';
import type { E2eEnvironment, TestUser } from '../../tests/e2e/harness';

export async function benchUser(env: E2eEnvironment, name: string): Promise<TestUser> {
  const client = createClient(env.backendUrl, env.publishableKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket as unknown as typeof globalThis.WebSocket },
  });
  const email = `${name.toLowerCase()}.${randomUUID().slice(0, 8)}@kivoro.test`;
  const password = 'senha-de-bancada-123';
  const { data, error } = await client.auth.signUp({ email, password, options: { data: { username: name } } });
  if (error || !data.session || !data.user) throw new Error(`sign-up of ${email}: ${error?.message ?? 'no session'}`);
  await client.from('profiles').upsert({ id: data.user.id, username: name }, { onConflict: 'id' });
  return { name, email, password, id: data.user.id, session: data.session, client };
}

export async function signedInPage(browser: Browser, env: E2eEnvironment, user: TestUser): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 780 }, locale: 'pt-BR' });
  const key = `sb-${new URL(env.backendUrl).hostname.split('.')[0]}-auth-token`;
  await context.addInitScript(([k, v]) => localStorage.setItem(k, v), [key, JSON.stringify(user.session)] as const);
  const page = await context.newPage();
  await page.goto(`${env.appUrl}/`);
  await page.getByRole('button', { name: 'Configurações' }).first().waitFor();
  return page;
}
