// Guessing limits of sign-in: wrong passwords per (client, address), never per client alone (every local client is
// 127.0.0.1), wrong codes per address, and the mailbox that holds the codes. Its own backend, since a locked-out
// account would disturb other files' tests.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { statSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { LocalBackend } from '../../lib/local-backend.mjs';
import { nodeClient, signUp, uniqueEmail } from '../../lib/users.mjs';
import { waitForCode } from '../../lib/mailbox.mjs';

// The backend's defaults.
const PASSWORD_FAILURES_PER_CLIENT_AND_ADDRESS = 10;
const SPRAYED_FAILURES = 40; // more than a per-client limit of the hosted service's kind would allow
const CODE_FAILURES_PER_ADDRESS = 10;

let backend;
before(async () => { backend = await LocalBackend.start(); });
after(async () => backend?.dispose());

const wrongCode = (code, i) => String((Number(code) + i) % 1000000).padStart(6, '0');

test('wrong codes: a used-up code keeps the resend limit, and wrong guesses lock the address', async () => {
  const email = uniqueEmail('guess');
  const client = nodeClient(backend);
  assert.equal((await client.auth.signInWithOtp({ email })).error, null);
  const code = await waitForCode(backend.mailboxDir, email);
  for (let i = 1; i <= CODE_FAILURES_PER_ADDRESS; i++)
    assert.equal((await client.auth.verifyOtp({ email, token: wrongCode(code, i), type: 'email' })).error.code, 'otp_expired', `guess ${i}`);

  const resend = await client.auth.signInWithOtp({ email });
  assert.equal(resend.error?.status, 429, 'a code used up by wrong guesses does not reopen the resend limit');
  const locked = await client.auth.verifyOtp({ email, token: code, type: 'email' });
  assert.equal(locked.error.status, 429);
  assert.match(locked.error.message, /rate limit/i);
});

test('mail holding codes is readable by its owner only', async () => {
  const email = uniqueEmail('mail');
  await nodeClient(backend).auth.signInWithOtp({ email });
  await waitForCode(backend.mailboxDir, email);
  const file = readdirSync(backend.mailboxDir).find((name) => name.endsWith(`-${email}.eml`));
  assert.equal(statSync(backend.mailboxDir).mode & 0o777, 0o700);
  assert.equal(statSync(join(backend.mailboxDir, file)).mode & 0o777, 0o600);
});

test('wrong passwords lock the address with the rate-limit answer; a spray at other addresses locks out nobody', async () => {
  const { email, password } = await signUp(backend, 'Ana');
  const client = nodeClient(backend);
  for (let i = 0; i < PASSWORD_FAILURES_PER_CLIENT_AND_ADDRESS; i++)
    assert.equal((await client.auth.signInWithPassword({ email, password: `errada-${i}` })).error.code, 'invalid_credentials');
  const locked = await client.auth.signInWithPassword({ email, password });
  assert.equal(locked.error.status, 429, 'even the right password waits');
  assert.match(locked.error.message, /rate limit/i);

  // Failures sprayed at other addresses from the same (shared) address: another user's right password still works.
  const other = await signUp(backend, 'Bia');
  const spray = await Promise.all(Array.from({ length: SPRAYED_FAILURES }, () => client.auth.signInWithPassword({ email: uniqueEmail('spray'), password })));
  assert.ok(spray.every(({ error }) => error.code === 'invalid_credentials'));
  const signedIn = await nodeClient(backend).auth.signInWithPassword({ email: other.email, password: other.password });
  assert.equal(signedIn.error, null);
});
