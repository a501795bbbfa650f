// Uploads through the real client library and public downloads, as the four upload paths use them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { LocalBackend } from '../../lib/local-backend.mjs';
import { createUser, nodeClient } from '../../lib/users.mjs';
import { createCommunity } from '../lib/community.mjs';

let backend, ana, caio, community;
before(async () => {
  backend = await LocalBackend.start();
  [ana, caio] = await Promise.all([createUser(backend, 'Ana'), createUser(backend, 'Caio')]);
  community = await createCommunity(ana);
});
after(async () => backend?.dispose());

test('upload with upsert, replace, and read back through the public URL', async () => {
  const bucket = ana.client.storage.from('uploads');
  const path = `avatars/${ana.user.id}/${crypto.randomUUID()}-foto_1.png`;
  const first = await bucket.upload(path, new Blob([Buffer.from('primeira')], { type: 'image/png' }), { cacheControl: '3600', upsert: true });
  assert.equal(first.error, null);
  assert.equal(first.data.fullPath, `uploads/${path}`);

  const { data: { publicUrl } } = bucket.getPublicUrl(path);
  assert.equal(publicUrl, `${backend.url}/storage/v1/object/public/uploads/${path}`);
  let response = await fetch(publicUrl);
  assert.equal(response.status, 200);
  assert.equal(response.headers.get('content-type'), 'image/png');
  assert.equal(response.headers.get('cache-control'), 'max-age=3600');
  assert.ok(response.headers.get('etag'));
  assert.equal(await response.text(), 'primeira');

  const second = await bucket.upload(path, new Blob([Buffer.from('segunda')], { type: 'image/jpeg' }), { upsert: true });
  assert.equal(second.error, null);
  response = await fetch(publicUrl);
  assert.equal(response.headers.get('content-type'), 'image/jpeg');
  assert.equal(await response.text(), 'segunda');

  const noUpsert = await bucket.upload(path, Buffer.from('terceira'), { upsert: false, contentType: 'text/plain' });
  assert.equal(noUpsert.error.statusCode, '409');
  assert.equal(await (await fetch(publicUrl)).text(), 'segunda');
});

test('uploaded objects cannot run as pages of the backend origin', async () => {
  const bucket = ana.client.storage.from('uploads');
  const cases = [
    { type: 'text/html', body: '<script>alert(1)</script>', attachment: true },
    { type: 'image/svg+xml', body: '<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)"/>', attachment: true },
    { type: 'application/javascript; charset=utf-8', body: 'alert(1)', attachment: true },
    { type: 'image/png', body: 'png', attachment: false },
  ];
  for (const { type, body, attachment } of cases) {
    const path = `avatars/${ana.user.id}/${crypto.randomUUID()}`;
    assert.equal((await bucket.upload(path, Buffer.from(body), { contentType: type })).error, null, type);
    const response = await fetch(bucket.getPublicUrl(path).data.publicUrl);
    assert.equal(response.headers.get('x-content-type-options'), 'nosniff', type);
    assert.match(response.headers.get('content-security-policy'), /default-src 'none'.*sandbox/, type);
    assert.equal(response.headers.get('content-disposition'), attachment ? 'attachment' : null, type);
  }
});

test('names with spaces and accents travel URL-encoded', async () => {
  const path = `attachments/${community.channelId}/${crypto.randomUUID()}-relatório final.pdf`;
  const uploaded = await ana.client.storage.from('uploads').upload(path, new Blob(['%PDF'], { type: 'application/pdf' }), { upsert: true });
  assert.equal(uploaded.error, null);
  const { data: { publicUrl } } = ana.client.storage.from('uploads').getPublicUrl(path);
  const response = await fetch(publicUrl);
  assert.equal(response.status, 200);
  assert.equal(await response.text(), '%PDF');
});

test('the policies decide who may write where', async () => {
  const cases = [
    { who: () => caio, path: () => `avatars/${ana.user.id}/x.png`, status: '403' },
    { who: () => caio, path: () => `servers/${community.server.id}/x.png`, status: '403' },
    { who: () => caio, path: () => `attachments/${community.channelId}/x.png`, status: '403' },
    { who: () => ana, path: () => 'releases/latest.json', status: '403' },
    { who: () => ({ client: nodeClient(backend) }), path: () => `avatars/${ana.user.id}/anon.png`, status: '403' },
    { who: () => ana, path: () => `servers/${community.server.id}/icone.png`, status: null },
  ];
  for (const { who, path, status } of cases) {
    const { error } = await who().client.storage.from('uploads').upload(path(), new Blob(['x'], { type: 'image/png' }), { upsert: true });
    assert.equal(error?.statusCode ?? null, status, path());
  }
  const missing = await fetch(`${backend.url}/storage/v1/object/public/uploads/avatars/${ana.user.id}/anon.png`);
  assert.equal(missing.status, 404);
  assert.equal((await missing.json()).message, 'Object not found');
});

test('an upload over the bucket limit is refused and stores nothing', async () => {
  const path = `avatars/${ana.user.id}/grande.bin`;
  const big = new Blob([new Uint8Array(15 * 1024 * 1024 + 1)], { type: 'application/octet-stream' });
  const { error } = await ana.client.storage.from('uploads').upload(path, big, { upsert: true });
  assert.equal(error.statusCode, '413');
  assert.match(error.message, /maximum allowed size/);
  assert.equal((await fetch(`${backend.url}/storage/v1/object/public/uploads/${path}`)).status, 404);
});

test('the service-role key from the data folder publishes releases', async () => {
  const { readFileSync } = await import('node:fs');
  const { join } = await import('node:path');
  const { createClient } = await import('@supabase/supabase-js');
  const serviceKey = readFileSync(join(backend.dataDir, 'service_role_key'), 'utf8').trim();
  const admin = createClient(backend.url, serviceKey, { auth: { persistSession: false, autoRefreshToken: false } });
  const manifest = JSON.stringify({ version: '0.2.4' });
  const { error } = await admin.storage.from('uploads').upload('releases/latest.json', new Blob([manifest], { type: 'application/json' }), { upsert: true });
  assert.equal(error, null);
  const response = await fetch(`${backend.url}/storage/v1/object/public/uploads/releases/latest.json`);
  assert.equal(response.headers.get('content-type'), 'application/json');
  assert.deepEqual(await response.json(), { version: '0.2.4' });
});
