// Guessing limits of sign-in: wrong passwords per address and per client, wrong codes per address, and the mailbox
// that holds the codes. Its own backend, since a locked-out client would disturb other files' tests.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { statSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { LocalBackend } from '../../lib/local-backend.mjs';
import { nodeClient, signUp, uniqueEmail } from '../../lib/users.mjs';
import { waitForCode } from '../../lib/mailbox.mjs';

// The backend's defaults.
const PASSWORD_FAILURES_PER_ADDRESS = 10;
const PASSWORD_FAILURES_PER_CLIENT = 30;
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

test('wrong passwords lock the address, then the client, with the rate-limit answer', async () => {
  const { email, password } = await signUp(backend, 'Ana');
  const client = nodeClient(backend);
  for (let i = 0; i < PASSWORD_FAILURES_PER_ADDRESS; i++)
    assert.equal((await client.auth.signInWithPassword({ email, password: `errada-${i}` })).error.code, 'invalid_credentials');
  const locked = await client.auth.signInWithPassword({ email, password });
  assert.equal(locked.error.status, 429, 'even the right password waits');
  assert.match(locked.error.message, /rate limit/i);

  // Spraying other addresses from the same client hits the client's own limit.
  const other = await signUp(backend, 'Ana');
  for (let i = PASSWORD_FAILURES_PER_ADDRESS; i < PASSWORD_FAILURES_PER_CLIENT; i++)
    assert.equal((await client.auth.signInWithPassword({ email: uniqueEmail('spray'), password })).error.code, 'invalid_credentials');
  const sprayed = await client.auth.signInWithPassword({ email: other.email, password: other.password });
  assert.equal(sprayed.error.status, 429);
});
