// A request's statements are cut off by the time limit of its role, set inside its own transaction.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { LocalBackend } from '../../lib/local-backend.mjs';

const ANONYMOUS_LIMIT_SECONDS = 3;

let backend;
before(async () => {
  backend = await LocalBackend.start();
  // Before any REST request, so the schema cache sees the function.
  backend.sql(`create function public.nap(seconds float8) returns void language sql as 'select pg_sleep(seconds)';
               grant execute on function public.nap(float8) to anon`);
});
after(async () => backend?.dispose());

test('an anonymous statement longer than its limit is cancelled with 57014', async () => {
  const call = (seconds) => fetch(`${backend.url}/rest/v1/rpc/nap`, {
    method: 'POST',
    body: JSON.stringify({ seconds }),
    headers: { apikey: backend.publishableKey, 'content-type': 'application/json' },
  });
  assert.equal((await call(0.1)).status, 204);
  const slow = await call(ANONYMOUS_LIMIT_SECONDS + 30);
  assert.equal(slow.status, 504);
  assert.equal((await slow.json()).code, '57014');
});
