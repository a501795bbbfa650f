// The relay reaches the peers of a call and nothing else: no TCP relay (RFC 6062), no private, shared, link-local
// or metadata addresses, and on loopback only the relay's own address, where a local call's relayed candidates live.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { LocalBackend } from '../../lib/local-backend.mjs';
import { allocate } from '../lib/turn-client.mjs';

const FORBIDDEN = 403;
const UNSUPPORTED_TRANSPORT = 442;

let backend, relay;
before(async () => {
  backend = await LocalBackend.start();
  const { relayApiKey } = JSON.parse(readFileSync(new URL('../../../settings.json', import.meta.url), 'utf8'));
  const [server] = await (await fetch(`${backend.url}/api/v1/turn/credentials?apiKey=${relayApiKey}`)).json();
  relay = { port: Number(/:(\d+)\?/.exec(server.urls[0])[1]), username: server.username, credential: server.credential };
});
after(async () => backend?.dispose());

test('permissions: the relay itself and public peers, nothing private', async () => {
  const allocation = await allocate(relay);
  assert.equal(allocation.code, 0, 'a UDP allocation is granted');
  try {
    for (const [peer, expected] of [
      ['127.0.0.1', 0], // the relayed addresses of a local call
      ['203.0.113.7', 0],
      ['127.0.0.53', FORBIDDEN],
      ['10.1.2.3', FORBIDDEN],
      ['172.20.0.1', FORBIDDEN],
      ['192.168.1.1', FORBIDDEN],
      ['169.254.169.254', FORBIDDEN],
      ['100.64.0.1', FORBIDDEN],
    ])
      assert.equal(await allocation.permit(peer), expected, peer);
  } finally {
    allocation.close();
  }
});

test('no TCP relay, so no connection to a loopback service through it', async () => {
  const refused = await allocate(relay, { over: 'tcp', relay: 'tcp' });
  assert.equal(refused.code, UNSUPPORTED_TRANSPORT);
  // A TCP client of the relay still gets UDP relaying, as a browser behind a UDP-blocking firewall does.
  const overTcp = await allocate(relay, { over: 'tcp' });
  assert.equal(overTcp.code, 0);
  overTcp.close();
});
