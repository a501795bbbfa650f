// Clients and users for tests against a running local backend.
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';

/** A supabase-js client as the pages create it (Node needs the ws transport). */
export function clientFor(backend, { persist = false } = {}) {
  return createClient(backend.url, backend.publishableKey, {
    auth: { persistSession: persist, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket },
  });
}

export function uniqueEmail(prefix = 'user') {
  return `${prefix}-${randomUUID().slice(0, 8)}@example.test`;
}

/** Signs up a new user with a password; returns { client, user, session, email, password }. */
export async function signUpUser(backend, { email = uniqueEmail(), password = 'senha-segura-1', username = 'Ana' } = {}) {
  const client = clientFor(backend);
  const { data, error } = await client.auth.signUp({ email, password, options: { data: { username } } });
  if (error) throw error;
  return { client, user: data.user, session: data.session, email, password };
}

/** Signs up a user and creates its profiles row, as the profile bootstrap does. */
export async function signUpWithProfile(backend, options = {}) {
  const account = await signUpUser(backend, options);
  const username = options.username ?? `user-${account.user.id.slice(0, 8)}`;
  const { error } = await account.client.from('profiles').upsert({ id: account.user.id, username }, { onConflict: 'id' });
  if (error) throw error;
  return { ...account, username };
}

/** Waits for the newest one-time code mailed to an address and returns its six digits. */
export async function readCode(backend, email, { timeoutMs = 5000, after = 0 } = {}) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const files = readdirSync(backend.mailboxDir)
      .filter((name) => name.endsWith(`-${email}.eml`) && Number(name.split('-')[0]) >= after)
      .sort();
    if (files.length) {
      const text = readFileSync(join(backend.mailboxDir, files[files.length - 1]), 'utf8');
      const match = text.match(/\b(\d{6})\b/);
      if (match) return match[1];
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`no code mailed to ${email} within ${timeoutMs} ms`);
}
