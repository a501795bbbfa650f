// Test users for every Node test, end-to-end spec and benchmark: signed up through the real client library,
// with the profiles row the pages' own bootstrap makes on first sign-in.
import { randomUUID } from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';

export const TEST_PASSWORD = 'senha-de-teste-123';

/** A fresh address no other test uses; the local part is kept readable. */
export function uniqueEmail(localPart = 'pessoa') {
  return `${localPart}.${randomUUID().slice(0, 8)}@kivoro.test`;
}

/** A backend client in Node as the pages create it: no stored session, realtime through the ws package. */
export function nodeClient(backend) {
  return createClient(backend.url, backend.publishableKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket },
    global: { fetch: fetchAgainOnStaleConnection },
  });
}

/**
 * Sends a request once more when the kept-alive connection it went out on was closed by the server before any
 * answer, as a browser does: the backend ends idle connections, and on a loaded machine Node can pick one up just
 * as that happens. Any other failure, or an answer of any kind, is the caller's.
 */
async function fetchAgainOnStaleConnection(input, init) {
  try {
    return await fetch(input, init);
  } catch (error) {
    const socket = error?.cause;
    if (socket?.code !== 'UND_ERR_SOCKET' || socket.message !== 'other side closed') throw error;
    return fetch(input, init);
  }
}

/** An account without a profiles row, for tests of sign-up and of the profile bootstrap themselves. */
export async function signUp(backend, name, { email = uniqueEmail(localPartOf(name)), password = TEST_PASSWORD } = {}) {
  const client = nodeClient(backend);
  const { data, error } = await client.auth.signUp({ email, password, options: { data: { username: name } } });
  if (error || !data.session || !data.user) throw new Error(`sign-up of ${email} failed: ${error?.message ?? 'no session'}`);
  return { name, email, password, id: data.user.id, user: data.user, session: data.session, token: data.session.access_token, client };
}

/** A user with a profiles row named `name`; `client` is signed in as that user, for seeding data. */
export async function createUser(backend, name, options = {}) {
  const user = await signUp(backend, name, options);
  const { error } = await user.client.from('profiles').upsert({ id: user.id, username: name }, { onConflict: 'id' });
  if (error) throw new Error(`profile of ${user.email} failed: ${error.message}`);
  return user;
}

/** Several users at once, e.g. createUsers(backend, 'Ana', 'Bruno'). */
export function createUsers(backend, ...names) {
  return Promise.all(names.map((name) => createUser(backend, name)));
}

function localPartOf(name) {
  return name.toLowerCase().replace(/[^a-z0-9]+/g, '.').replace(/^\.|\.$/g, '') || 'pessoa';
}
