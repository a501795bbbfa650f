// Sign-ups per client, as the hosted auth service limits them; the limit refuses new accounts only, never a
// sign-in. Its own backend, with a low limit.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { LocalBackend } from '../../lib/local-backend.mjs';
import { TEST_PASSWORD, nodeClient, signUp, uniqueEmail } from '../../lib/users.mjs';

const SIGN_UPS = 3;

let backend;
before(async () => { backend = await LocalBackend.start({ args: ['--sign-ups-per-client', String(SIGN_UPS)] }); });
after(async () => backend?.dispose());

test('sign-ups past the limit answer 429 "rate limit" and make no account; sign-ins go on', async () => {
  const accounts = [];
  for (let i = 0; i < SIGN_UPS; i++) accounts.push(await signUp(backend, `Pessoa ${i}`));
  const email = uniqueEmail('over');
  const refused = await nodeClient(backend).auth.signUp({ email, password: TEST_PASSWORD });
  assert.equal(refused.error?.status, 429);
  assert.match(refused.error.message, /rate limit/i);
  assert.equal(backend.sql(`select count(*) from auth.users where email = '${email}'`), '0');

  const signedIn = await nodeClient(backend).auth.signInWithPassword({ email: accounts[0].email, password: accounts[0].password });
  assert.equal(signedIn.error, null);
});
