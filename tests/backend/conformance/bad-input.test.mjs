// Hostile and malformed requests: each gets a clear status and error body, changes nothing, and the service keeps serving.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { request as httpRequest } from 'node:http';
import { connect } from 'node:net';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { LocalBackend } from '../../lib/local-backend.mjs';
import { createUser } from '../../lib/users.mjs';
import { signToken } from '../../lib/tokens.mjs';
import { waitFor } from '../../lib/waits.mjs';
import { createCommunity } from '../lib/community.mjs';

let backend, ana, bia;
before(async () => {
  backend = await LocalBackend.start();
  [ana, bia] = await Promise.all([createUser(backend, 'Ana'), createUser(backend, 'Bia')]);
});
after(async () => backend?.dispose());

const rest = (path, { token, headers = {}, ...init } = {}) =>
  fetch(`${backend.url}/rest/v1/${path}`, {
    ...init,
    headers: { apikey: backend.publishableKey, authorization: `Bearer ${token ?? ana.session.access_token}`, 'content-type': 'application/json', ...headers },
  });

async function profileNames() {
  const { data } = await bia.client.from('profiles').select('username').order('username');
  return data.map((p) => p.username);
}

test('malformed requests are refused in the PostgREST error shape', async () => {
  const cases = [
    { path: 'profiles', init: { method: 'POST', body: '{"id": ' }, status: 400, code: 'PGRST102' },
    { path: 'profiles', init: { method: 'POST', body: '"text"' }, status: 400, code: 'PGRST102' },
    { path: 'profiles', init: { method: 'POST', body: '[{"id":"x"},{"username":"y"}]' }, status: 400, code: 'PGRST102' },
    { path: 'nope', status: 404, code: '42P01' },
    { path: 'profiles?select=id,nope', status: 400, code: '42703' },
    { path: 'profiles?nope=eq.1', status: 400, code: '42703' },
    { path: 'profiles?order=nope.desc', status: 400, code: '42703' },
    { path: 'server_members?select=channels(id)', status: 400, code: 'PGRST200' },
    { path: 'profiles', init: { method: 'POST', body: '{"id":"x","nope":1}' }, status: 400, code: 'PGRST204' },
    { path: 'profiles?id=in.(a,b', status: 400, code: 'PGRST100' },
    { path: 'profiles?or=(id.eq.a', status: 400, code: 'PGRST100' },
    { path: 'profiles?id=zz.a', status: 400, code: 'PGRST100' },
    { path: 'profiles?limit=-1', status: 400, code: 'PGRST100' },
    { path: 'profiles?select=id::text', status: 400, code: 'PGRST100' },
    { path: 'profiles?username=eq.%ZZ', status: 400, code: 'PGRST100' },
    { path: 'profiles?id=eq.not-a-uuid', status: 400, code: '22P02' },
    { path: 'profiles', init: { headers: { 'accept-profile': 'auth' } }, status: 406, code: 'PGRST106' },
    { path: 'rpc/pg_sleep', init: { method: 'POST', body: '{"seconds": 10}' }, status: 404, code: 'PGRST202' },
  ];
  for (const { path, init, status, code } of cases) {
    const response = await rest(path, init);
    const body = await response.json();
    assert.equal(response.status, status, path);
    assert.equal(body.code, code, path);
    assert.equal(typeof body.message, 'string');
    assert.ok('details' in body && 'hint' in body, path);
  }
});

test('hostile filter values are data, never SQL', async () => {
  const before = await profileNames();
  const hostile = [
    "Ana' OR '1'='1",
    'Ana,Bia',
    'a)(b',
    "x'; DROP TABLE public.profiles; --",
    '"quoted"',
    'back\\slash',
    'x'.repeat(20_000), // the whole request line must stay under the 64 KiB header limit
  ];
  for (const value of hostile) {
    const eq = await ana.client.from('profiles').select('id').eq('username', value);
    assert.deepEqual([eq.status, eq.data], [200, []], value.slice(0, 40));
    const list = await ana.client.from('profiles').select('id').in('username', [value, 'Bia']);
    assert.deepEqual(list.data?.length, 1, value.slice(0, 40));
    const either = await ana.client.from('profiles').select('id').or(`username.eq."${value.replaceAll('"', '')}",username.eq.Bia`);
    assert.equal(either.data?.length, 1, value.slice(0, 40));
  }
  const nul = await rest('profiles?username=eq.a%00b');
  assert.equal(nul.status, 400);
  assert.match((await nul.json()).message, /0x00/);
  const injectedWrite = await ana.client.from('profiles').update({ status_text: 'ok' }).eq('id', `${ana.user.id}' OR '1'='1`);
  assert.equal(injectedWrite.error.code, '22P02');
  assert.deepEqual(await profileNames(), before);
});

test('forged, expired and unknown credentials are refused before any database work', async () => {
  const secret = readFileSync(join(backend.dataDir, 'jwt_secret'), 'utf8').trim();
  const now = Math.floor(Date.now() / 1000);
  const claims = { sub: ana.user.id, role: 'authenticated', aud: 'authenticated', iat: now, exp: now + 3600 };
  const [header, payload] = ana.session.access_token.split('.');
  const cases = [
    { token: `${header}.${payload}.${'A'.repeat(43)}`, code: 'PGRST301' },
    { token: signToken('not-the-secret', claims), code: 'PGRST301' },
    { token: signToken(secret, { ...claims, exp: now - 10 }), code: 'PGRST303' },
    { token: signToken(secret, { ...claims, role: 'postgres' }), code: 'PGRST301' },
    { token: 'not.a.jwt', code: 'PGRST301' },
    { token: `${Buffer.from('{"alg":"none"}').toString('base64url')}.${payload}.`, code: 'PGRST301' },
  ];
  for (const { token, code } of cases) {
    const response = await rest('profiles?select=id', { token });
    assert.equal(response.status, 401, token.slice(0, 30));
    assert.equal((await response.json()).code, code);
  }
  const wrongKey = await fetch(`${backend.url}/rest/v1/profiles`, { headers: { apikey: 'sb_publishable_wrong' } });
  assert.equal(wrongKey.status, 401);
  const forgedUpload = await fetch(`${backend.url}/storage/v1/object/uploads/avatars/${ana.user.id}/x.png`, {
    method: 'POST', body: 'x', headers: { apikey: backend.publishableKey, authorization: `Bearer ${signToken('nope', claims)}`, 'content-type': 'image/png' },
  });
  assert.equal(forgedUpload.status, 401);
  assert.equal((await forgedUpload.json()).statusCode, '401');
  const forgedUser = await fetch(`${backend.url}/auth/v1/user`, { headers: { apikey: backend.publishableKey, authorization: `Bearer ${signToken('nope', claims)}` } });
  assert.equal(forgedUser.status, 403);
  assert.equal((await forgedUser.json()).error_code, 'bad_jwt');
});

// fetch() would resolve "..", so these go out as written.
function rawRequest(method, path, headers, body = '') {
  const { hostname, port } = new URL(backend.url);
  return new Promise((resolve, reject) => {
    const req = httpRequest({ hostname, port, method, path, headers }, (res) => {
      let text = '';
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, body: JSON.parse(text) }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

test('object names cannot leave their folder', async () => {
  const names = [
    `avatars/${ana.user.id}/%2E%2E/%2E%2E/releases/latest.json`,
    `avatars/${ana.user.id}/%2E/x.png`,
    `avatars/${ana.user.id}/../../releases/latest.json`,
    `%2Fetc/passwd`,
    `avatars//${ana.user.id}/x.png`,
    `avatars/${ana.user.id}/a%00b.png`,
    `avatars/${ana.user.id}/a%5Cb.png`,
    '',
  ];
  for (const name of names) {
    const response = await rawRequest('POST', `/storage/v1/object/uploads/${name}`,
      { apikey: backend.publishableKey, authorization: `Bearer ${ana.session.access_token}`, 'content-type': 'image/png', 'x-upsert': 'true' }, 'x');
    const { body } = response;
    assert.equal(response.status, 400, `${name}: ${JSON.stringify(body)}`);
    assert.equal(body.statusCode, '400', name);
    assert.equal(body.error, 'Invalid Key', name);
  }
  const download = await rawRequest('GET', '/storage/v1/object/public/uploads/avatars/../../x', {});
  assert.equal(download.status, 400);
});

test('relay credentials and CORS', async () => {
  const refused = await fetch(`${backend.url}/api/v1/turn/credentials?apiKey=wrong`);
  assert.equal(refused.status, 401);
  const settings = JSON.parse(readFileSync(new URL('../../../settings.json', import.meta.url), 'utf8'));
  const servers = await (await fetch(`${backend.url}/api/v1/turn/credentials?apiKey=${settings.relayApiKey}`)).json();
  assert.ok(Array.isArray(servers) && servers.length > 0);
  for (const server of servers) assert.deepEqual(Object.keys(server).sort(), ['credential', 'urls', 'username']);
  // Signed with the relay's own secret, in the form coturn checks (base64 HMAC-SHA1 of the user name).
  const [relay] = servers;
  const macUnder = (file) => createHmac('sha1', readFileSync(join(backend.dataDir, file), 'utf8').trim()).update(relay.username).digest('base64');
  assert.equal(relay.credential, macUnder('relay_secret'));
  assert.notEqual(relay.credential, macUnder('jwt_secret'));
  assert.match(relay.username, /^\d+:kivoro$/);
  assert.ok(Number(relay.username.split(':')[0]) > Date.now() / 1000);

  for (const [origin, allowed] of [['kivoro://app', true], ['http://127.0.0.1:5173', true], ['http://localhost:4173', true], ['https://evil.example', false], ['http://127.0.0.1.evil.example:80', false]]) {
    const preflight = await fetch(`${backend.url}/rest/v1/profiles`, {
      method: 'OPTIONS', headers: { origin, 'access-control-request-method': 'POST', 'access-control-request-headers': 'apikey,authorization,content-type,prefer' },
    });
    assert.equal(preflight.headers.get('access-control-allow-origin'), allowed ? origin : null, origin);
  }
  const answer = await rest('profiles?select=id', { headers: { origin: 'kivoro://app' } });
  assert.match(answer.headers.get('access-control-expose-headers'), /Content-Range/);
});

test('the service keeps serving while bad requests arrive', async () => {
  const bad = Array.from({ length: 50 }, (_, i) => rest(i % 2 ? 'profiles?id=in.(' : 'nope', { method: i % 3 ? 'GET' : 'DELETE' }));
  const good = Array.from({ length: 20 }, () => bia.client.from('profiles').select('username').eq('id', ana.user.id).single());
  const results = await Promise.all([...bad, ...good]);
  for (const response of results.slice(0, 50)) assert.ok(response.status >= 400 && response.status < 500);
  for (const { data } of results.slice(50)) assert.equal(data.username, 'Ana');
});

test('bytes that are not UTF-8 in names and headers get an error, not a crash', async () => {
  const path = `avatars/${ana.user.id}/x.png`;
  const upload = await rawRequest('POST', `/storage/v1/object/uploads/${path}`,
    { apikey: backend.publishableKey, authorization: `Bearer ${ana.session.access_token}`, 'content-type': Buffer.from([0x69, 0xff, 0xfe]).toString('latin1'), 'x-upsert': 'true' }, 'x');
  assert.equal(upload.status, 400);
  const table = await rawRequest('GET', '/rest/v1/%FF%FE?select=id', { apikey: backend.publishableKey });
  assert.equal(table.status, 404);
  assert.equal(table.body.code, '42P01');
  assert.equal((await bia.client.from('profiles').select('username').eq('id', ana.user.id).single()).data.username, 'Ana');
});

test('JSON nested beyond 64 levels is refused at every HTTP body, and the service lives on', async () => {
  const deep = (levels) => '['.repeat(levels) + ']'.repeat(levels);
  const tooDeep = deep(100_000);
  const post = (path, body, headers = {}) =>
    fetch(`${backend.url}${path}`, { method: 'POST', body, headers: { apikey: backend.publishableKey, 'content-type': 'application/json', ...headers } });
  const signedIn = { authorization: `Bearer ${ana.session.access_token}` };
  const cases = [
    { path: '/rest/v1/profiles', body: tooDeep, headers: signedIn, field: 'code', value: 'PGRST102' },
    { path: '/rest/v1/rpc/redeem_invite', body: `{"_code": ${tooDeep}}`, headers: signedIn, field: 'code', value: 'PGRST102' },
    { path: '/auth/v1/signup', body: `{"email": "deep@example.test", "password": "senha-segura-1", "data": {"x": ${tooDeep}}}`, field: 'error_code', value: 'bad_json' },
    { path: '/realtime/v1/api/broadcast', body: `{"messages": [{"topic": "t", "event": "e", "payload": {"x": ${tooDeep}}}]}`, headers: signedIn },
  ];
  for (const { path, body, headers, field, value } of cases) {
    const response = await post(path, body, headers);
    assert.equal(response.status, 400, path);
    if (field) assert.equal((await response.json())[field], value, path);
  }
  // At the limit a body is still read: this one fails on its content, not its shape.
  const atLimit = await post('/rest/v1/rpc/redeem_invite', `{"_code": ${deep(63)}}`, signedIn);
  assert.notEqual((await atLimit.json()).code, 'PGRST102');
  assert.equal((await bia.client.from('profiles').select('username').eq('id', ana.user.id).single()).data.username, 'Ana');
});

test('the work one request may ask for is bounded', async () => {
  const ids = (n) => Array.from({ length: n }, () => crypto.randomUUID()).join(',');
  const terms = (n) => Array.from({ length: n }, (_, i) => `username.eq.u${i}`).join(',');
  const cases = [
    { path: `profiles?or=(${terms(101)})`, status: 400, code: 'PGRST100' },
    { path: `profiles?or=(${terms(100)})`, status: 200 },
    { path: `profiles?id=in.(${ids(1001)})`, status: 400, code: 'PGRST100' },
    { path: `profiles?id=in.(${ids(1000)})`, status: 200 },
    { path: 'messages?select=id,channels(id,servers(id,profiles(id,servers(id))))', status: 400, code: 'PGRST100' },
  ];
  for (const { path, status, code } of cases) {
    const response = await rest(path);
    assert.equal(response.status, status, path.slice(0, 60));
    if (code) assert.equal((await response.json()).code, code, path.slice(0, 60));
  }

  // Answers past 8 MiB are refused with a clear error rather than sent.
  const { channelId } = await createCommunity(ana);
  const content = 'x'.repeat(3 << 20);
  for (let i = 0; i < 3; i++)
    assert.equal((await rest('messages', { method: 'POST', body: JSON.stringify({ channel_id: channelId, author_id: ana.user.id, content }) })).status, 201);
  const huge = await rest(`messages?channel_id=eq.${channelId}&select=content`);
  assert.equal(huge.status, 400);
  assert.match((await huge.json()).message, /larger than 8 MiB/);
  assert.equal((await rest(`messages?channel_id=eq.${channelId}&select=id`)).status, 200);
});

test('oversized headers and connection floods are cut off, and the service lives on', async () => {
  const { hostname, port } = new URL(backend.url);
  const big = await new Promise((resolve, reject) => {
    const req = httpRequest({ hostname, port, path: '/rest/v1/profiles', headers: { apikey: backend.publishableKey, 'x-padding': 'a'.repeat(100 << 10) } },
      (res) => { res.resume(); resolve(res.statusCode); });
    req.on('error', reject);
    req.end();
  });
  assert.equal(big, 431);

  // Past the per-address cap the oldest idle connection is closed to make room (every local client shares one
  // address), and the newcomer is served.
  const PER_ADDRESS = 256;
  const held = [];
  for (let i = 0; i < PER_ADDRESS; i++) held.push(await openSocket(hostname, port));
  const oldestClosed = closedBy(held[0]);
  const newcomer = await openSocket(hostname, port);
  assert.equal(await oldestClosed, true);
  newcomer.write(`GET /auth/v1/health HTTP/1.1\r\nHost: x\r\napikey: ${backend.publishableKey}\r\n\r\n`);
  assert.match(await firstChunk(newcomer), /^HTTP\/1.1 200/);
  for (const socket of [...held, newcomer]) socket.destroy();
  await waitFor('the held connections to be let go', async () => (await fetch(`${backend.url}/auth/v1/health`, { headers: { apikey: backend.publishableKey } })).ok);
  assert.equal((await bia.client.from('profiles').select('username').eq('id', ana.user.id).single()).data.username, 'Ana');
});

function openSocket(host, port) {
  return new Promise((resolve, reject) => {
    const socket = connect({ host, port }, () => resolve(socket));
    socket.on('error', reject);
  });
}

function closedBy(socket) {
  return new Promise((resolve) => {
    socket.once('close', () => resolve(true));
    socket.once('data', () => resolve(false));
  });
}

function firstChunk(socket) {
  return new Promise((resolve) => socket.once('data', (chunk) => resolve(chunk.toString())));
}
