// What was committed survives a restart; the secrets stay private.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { LocalBackend } from '../../lib/local-backend.mjs';
import { createUser, nodeClient } from '../../lib/users.mjs';

test('rows, accounts and objects survive a stop and start of the same data folder', async () => {
  const dataDir = mkdtempSync(join(tmpdir(), 'kivoro-restart-'));
  try {
    let backend = await LocalBackend.start({ dataDir });
    const ana = await createUser(backend, 'Ana');
    const path = `avatars/${ana.user.id}/foto.png`;
    assert.equal((await ana.client.storage.from('uploads').upload(path, new Blob(['bytes'], { type: 'image/png' }), { upsert: true })).error, null);
    for (const secret of ['jwt_secret', 'service_role_key']) assert.equal(statSync(join(dataDir, secret)).mode & 0o777, 0o600, secret);
    assert.ok(!backend.output().includes(ana.session.access_token.split('.')[2]));
    assert.deepEqual(await backend.stop(), { code: 0, signal: null });

    backend = await LocalBackend.start({ dataDir });
    try {
      const client = nodeClient(backend);
      const signIn = await client.auth.signInWithPassword({ email: ana.email, password: ana.password });
      assert.equal(signIn.error, null);
      const profile = await client.from('profiles').select('username').eq('id', ana.user.id).single();
      assert.equal(profile.data.username, 'Ana');
      const old = await nodeClient(backend).auth.refreshSession({ refresh_token: ana.session.refresh_token });
      assert.equal(old.error, null, 'sessions outlive a restart');
      const object = await fetch(`${backend.url}/storage/v1/object/public/uploads/${path}`);
      assert.equal(await object.text(), 'bytes');
    } finally {
      assert.deepEqual(await backend.stop(), { code: 0, signal: null });
    }
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});

test('a backend killed outright leaves its cluster running; the next start takes it over', async () => {
  const dataDir = mkdtempSync(join(tmpdir(), 'kivoro-killed-'));
  try {
    const first = await LocalBackend.start({ dataDir });
    const ana = await createUser(first, 'Ana');
    first.kill('SIGKILL');
    await first.stop();
    const second = await LocalBackend.start({ dataDir });
    try {
      const signIn = await nodeClient(second).auth.signInWithPassword({ email: ana.email, password: ana.password });
      assert.equal(signIn.error, null);
    } finally {
      assert.deepEqual(await second.stop(), { code: 0, signal: null });
    }
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});
