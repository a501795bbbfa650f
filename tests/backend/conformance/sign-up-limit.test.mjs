// Sign-ups per client, as the hosted auth service limits them; the limit refuses new accounts only, never a
// sign-in. Its own backend, with a low limit.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { LocalBackend } from '../../lib/local-backend.mjs';
import { clientFor, signUpUser, uniqueEmail } from '../lib/users.mjs';

const SIGN_UPS = 3;

let backend;
before(async () => { backend = await LocalBackend.start({ args: ['--sign-ups-per-client', String(SIGN_UPS)] }); });
after(async () => backend?.dispose());

test('sign-ups past the limit answer 429 "rate limit" and make no account; sign-ins go on', async () => {
  const accounts = [];
  for (let i = 0; i < SIGN_UPS; i++) accounts.push(await signUpUser(backend));
  const email = uniqueEmail('over');
  const refused = await clientFor(backend).auth.signUp({ email, password: 'senha-segura-1' });
  assert.equal(refused.error?.status, 429);
  assert.match(refused.error.message, /rate limit/i);
  assert.equal(backend.sql(`select count(*) from auth.users where email = '${email}'`), '0');

  const signedIn = await clientFor(backend).auth.signInWithPassword({ email: accounts[0].email, password: accounts[0].password });
  assert.equal(signedIn.error, null);
});
