// Every auth flow of the sign-in screen through the real client library.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { LocalBackend } from '../../lib/local-backend.mjs';
import { nodeClient, signUp, uniqueEmail } from '../../lib/users.mjs';
import { waitForCode } from '../../lib/mailbox.mjs';
import { settledValue } from '../../lib/waits.mjs';

let backend;
// A short refresh-reuse window lets the replay test wait for it to pass rather than sleep through the default.
const REFRESH_REUSE_SECONDS = 2;
before(async () => { backend = await LocalBackend.start({ args: ['--refresh-reuse-seconds', String(REFRESH_REUSE_SECONDS)] }); });
after(async () => backend?.dispose());

function claimsOf(token) {
  return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());
}

test('sign-up returns a session with the name kept in user metadata', async () => {
  const { session, user, email } = await signUp(backend, 'Ana');
  assert.ok(session.access_token && session.refresh_token);
  assert.equal(session.expires_in, 3600);
  assert.equal(user.email, email);
  assert.equal(user.user_metadata.username, 'Ana');
  const claims = claimsOf(session.access_token);
  assert.deepEqual([claims.sub, claims.role, claims.aud, claims.email], [user.id, 'authenticated', 'authenticated', email]);
  assert.equal(claims.user_metadata.username, 'Ana');
  assert.equal(claims.exp - claims.iat, 3600);
  assert.ok(claims.session_id);
});

test('sign-up refusals carry the service message', async () => {
  const taken = await signUp(backend, 'Ana');
  const cases = [
    { email: taken.email, password: 'outra-senha', code: 'user_already_exists' },
    { email: uniqueEmail(), password: '12345', code: 'weak_password' },
    { email: 'not-an-address', password: 'senha-boa-1', code: 'validation_failed' },
  ];
  for (const { email, password, code } of cases) {
    const { data, error } = await nodeClient(backend).auth.signUp({ email, password });
    assert.equal(error?.code, code, email);
    assert.ok(error.message.length > 0);
    assert.equal(data.session, null);
  }
});

test('password sign-in, wrong password, current user and sign-out', async () => {
  const { email, password, user } = await signUp(backend, 'Bia');
  const client = nodeClient(backend);
  const wrong = await client.auth.signInWithPassword({ email, password: 'errada-123' });
  assert.equal(wrong.error.status, 400);
  assert.equal(wrong.error.message, 'Invalid login credentials');
  const unknown = await client.auth.signInWithPassword({ email: uniqueEmail('nobody'), password });
  assert.equal(unknown.error.message, 'Invalid login credentials');

  const { data, error } = await client.auth.signInWithPassword({ email: email.toUpperCase(), password });
  assert.equal(error, null);
  assert.equal(data.user.id, user.id);
  const current = await client.auth.getUser();
  assert.equal(current.data.user.user_metadata.username, 'Bia');

  const updated = await client.auth.updateUser({ data: { username: 'Bia S.' } });
  assert.equal(updated.data.user.user_metadata.username, 'Bia S.');

  const refreshToken = data.session.refresh_token;
  assert.equal((await client.auth.signOut()).error, null);
  const stale = await nodeClient(backend).auth.refreshSession({ refresh_token: refreshToken });
  assert.equal(stale.error.code, 'refresh_token_not_found');
});

test('e-mail code: request, rate limit, wrong guesses, verify', async () => {
  // Digits in the address must not be mistaken for the code.
  const email = uniqueEmail('joao.silva.987654');
  const client = nodeClient(backend);
  assert.equal((await client.auth.signInWithOtp({ email })).error, null);
  const again = await client.auth.signInWithOtp({ email });
  assert.equal(again.error.status, 429);
  assert.match(again.error.message, /rate limit/i);

  const code = await waitForCode(backend.mailboxDir, email);
  const wrong = String((Number(code) + 1) % 1000000).padStart(6, '0');
  const bad = await client.auth.verifyOtp({ email, token: wrong, type: 'email' });
  assert.equal(bad.error.status, 403);
  assert.equal(bad.error.code, 'otp_expired');

  const { data, error } = await client.auth.verifyOtp({ email, token: ` ${code} `.trim(), type: 'email' });
  assert.equal(error, null);
  assert.equal(data.session.user.email, email);
  assert.deepEqual(data.session.user.user_metadata, {});
  const reused = await nodeClient(backend).auth.verifyOtp({ email, token: code, type: 'email' });
  assert.equal(reused.error.code, 'otp_expired', 'a code works once');
});

test('the code e-mail is the hosted project\'s template, in Portuguese, with the code and no link', async () => {
  const email = uniqueEmail('carla');
  assert.equal((await nodeClient(backend).auth.signInWithOtp({ email })).error, null);
  const code = await waitForCode(backend.mailboxDir, email);
  const file = readdirSync(backend.mailboxDir).find((name) => name.endsWith(`-${email}.eml`));
  const [head, body] = readFileSync(join(backend.mailboxDir, file), 'utf8').split('\r\n\r\n');
  assert.equal(head.split('\r\n')[0], `Subject: Seu código do Kivoro: ${code}`);
  assert.match(head, /^Content-Type: text\/html; charset=utf-8$/m);
  const template = readFileSync(new URL('../../../supabase/templates/code.html', import.meta.url), 'utf8');
  assert.equal(body, template.replaceAll('{{ .Token }}', code), 'the same template the hosted project sends, rendered');
  assert.doesNotMatch(body, /href|:\/\//, 'code only');
});

test('e-mail code: guesses are bounded', async () => {
  const email = uniqueEmail('guess');
  const client = nodeClient(backend);
  await client.auth.signInWithOtp({ email });
  const code = await waitForCode(backend.mailboxDir, email);
  for (let i = 1; i <= 5; i++) {
    const guess = String((Number(code) + i) % 1000000).padStart(6, '0');
    assert.equal((await client.auth.verifyOtp({ email, token: guess, type: 'email' })).error.code, 'otp_expired');
  }
  const late = await client.auth.verifyOtp({ email, token: code, type: 'email' });
  assert.equal(late.error.code, 'otp_expired', 'the right code no longer works after five wrong ones');
});

test('refresh rotates; a rotated token replayed later ends the session', async () => {
  const { session } = await signUp(backend, 'Ana');
  const client = nodeClient(backend);
  const first = await client.auth.refreshSession({ refresh_token: session.refresh_token });
  assert.equal(first.error, null);
  assert.notEqual(first.data.session.refresh_token, session.refresh_token);
  assert.equal(claimsOf(first.data.session.access_token).session_id, claimsOf(session.access_token).session_id);

  // Two tabs refreshing at once both succeed within the grace window.
  const concurrent = await nodeClient(backend).auth.refreshSession({ refresh_token: session.refresh_token });
  assert.equal(concurrent.error, null);

  // Replays keep working until the window closes; the first refused one must say why and end the session.
  const replayOnce = () => nodeClient(backend).auth.refreshSession({ refresh_token: session.refresh_token });
  const replay = await settledValue(replayOnce, (result) => result.error !== null, { timeout: 10_000, interval: 100 });
  assert.equal(replay.error.code, 'refresh_token_already_used');
  const descendant = await nodeClient(backend).auth.refreshSession({ refresh_token: first.data.session.refresh_token });
  assert.equal(descendant.error.code, 'refresh_token_not_found', 'the whole session is revoked');
});

test('auth requests without the API key are refused', async () => {
  const response = await fetch(`${backend.url}/auth/v1/signup`, { method: 'POST', body: '{}', headers: { 'content-type': 'application/json' } });
  assert.equal(response.status, 401);
  assert.equal((await response.json()).msg, 'No API key found in request');
  const malformed = await fetch(`${backend.url}/auth/v1/signup`, { method: 'POST', body: '{nope', headers: { apikey: backend.publishableKey } });
  assert.equal(malformed.status, 400);
  assert.equal((await malformed.json()).error_code, 'bad_json');
});
