// The few TURN requests (RFC 5766, RFC 6062 Allocate over TCP) that show which peers the relay lets a client
// reach: Allocate and CreatePermission with long-term credentials, over UDP or TCP.
import { createSocket } from 'node:dgram';
import { connect } from 'node:net';
import { createHash, createHmac, randomBytes } from 'node:crypto';

const MAGIC = 0x2112a442;
const METHOD = { allocate: 0x003, createPermission: 0x008 };
const ATTR = { username: 0x0006, integrity: 0x0008, errorCode: 0x0009, peer: 0x0012, realm: 0x0014, nonce: 0x0015, relayed: 0x0016, transport: 0x0019 };
const PROTOCOL = { udp: 17, tcp: 6 };

function attribute(type, value) {
  const padded = Buffer.alloc(4 + Math.ceil(value.length / 4) * 4);
  padded.writeUInt16BE(type, 0);
  padded.writeUInt16BE(value.length, 2);
  value.copy(padded, 4);
  return padded;
}

function xorAddress(ip, port) {
  const value = Buffer.alloc(8);
  value.writeUInt8(1, 1); // IPv4
  value.writeUInt16BE(port ^ (MAGIC >>> 16), 2);
  const octets = ip.split('.').map(Number);
  value.writeUInt32BE((((octets[0] << 24) | (octets[1] << 16) | (octets[2] << 8) | octets[3]) ^ MAGIC) >>> 0, 4);
  return value;
}

function encode(method, attributes, key) {
  const id = randomBytes(12);
  let body = Buffer.concat(attributes);
  const header = (length) => {
    const h = Buffer.alloc(20);
    h.writeUInt16BE(method, 0); // class: request
    h.writeUInt16BE(length, 2);
    h.writeUInt32BE(MAGIC, 4);
    id.copy(h, 8);
    return h;
  };
  if (key) {
    const mac = createHmac('sha1', key).update(Buffer.concat([header(body.length + 24), body])).digest();
    body = Buffer.concat([body, attribute(ATTR.integrity, mac)]);
  }
  return Buffer.concat([header(body.length), body]);
}

function decode(message) {
  const type = message.readUInt16BE(0);
  const length = message.readUInt16BE(2);
  const attributes = new Map();
  for (let at = 20; at + 4 <= 20 + length; ) {
    const kind = message.readUInt16BE(at);
    const size = message.readUInt16BE(at + 2);
    attributes.set(kind, message.subarray(at + 4, at + 4 + size));
    at += 4 + Math.ceil(size / 4) * 4;
  }
  const isError = (type & 0x0110) === 0x0110;
  const error = attributes.get(ATTR.errorCode);
  return { ok: !isError, code: isError && error ? (error[2] & 7) * 100 + error[3] : 0, attributes };
}

/** One client of the relay over one transport; `request` sends a message and resolves with the decoded answer. */
async function transport(kind, port) {
  if (kind === 'udp') {
    const socket = createSocket('udp4');
    const answers = [];
    let waiting = null;
    socket.on('message', (message) => (waiting ? (waiting(message), (waiting = null)) : answers.push(message)));
    return {
      request: (bytes) => new Promise((resolve) => { waiting = resolve; socket.send(bytes, port, '127.0.0.1'); }),
      close: () => socket.close(),
    };
  }
  const socket = connect(port, '127.0.0.1');
  await new Promise((resolve, reject) => socket.once('connect', resolve).once('error', reject));
  let buffered = Buffer.alloc(0);
  let waiting = null;
  socket.on('data', (chunk) => {
    buffered = Buffer.concat([buffered, chunk]);
    if (buffered.length >= 20 && buffered.length >= 20 + buffered.readUInt16BE(2) && waiting) {
      const size = 20 + buffered.readUInt16BE(2);
      const message = buffered.subarray(0, size);
      buffered = buffered.subarray(size);
      waiting(message);
      waiting = null;
    }
  });
  return {
    request: (bytes) => new Promise((resolve) => { waiting = resolve; socket.write(bytes); }),
    close: () => socket.destroy(),
  };
}

/**
 * Allocates a relayed address with TURN REST credentials ({ username, credential }) over `over` ('udp' or 'tcp'),
 * asking for a relay of `relay` ('udp', or 'tcp' as RFC 6062 does). Resolves with { code } when refused, or with
 * { permit(ip, port) → code, close } where code is 0 for granted.
 */
export async function allocate({ port, username, credential }, { over = 'udp', relay = 'udp' } = {}) {
  const link = await transport(over, port);
  const requested = attribute(ATTR.transport, Buffer.from([PROTOCOL[relay], 0, 0, 0]));
  const challenge = decode(await link.request(encode(METHOD.allocate, [requested])));
  if (challenge.code !== 401) { link.close(); return { code: challenge.code }; }
  const realm = challenge.attributes.get(ATTR.realm);
  const nonce = challenge.attributes.get(ATTR.nonce);
  const key = createHash('md5').update(`${username}:${realm.toString()}:${credential}`).digest();
  const signed = (extra) => [...extra, attribute(ATTR.username, Buffer.from(username)), attribute(ATTR.realm, realm), attribute(ATTR.nonce, nonce)];
  const allocated = decode(await link.request(encode(METHOD.allocate, signed([requested]), key)));
  if (!allocated.ok) { link.close(); return { code: allocated.code }; }
  return {
    code: 0,
    permit: async (ip, peerPort = 9) => decode(await link.request(encode(METHOD.createPermission, signed([attribute(ATTR.peer, xorAddress(ip, peerPort))]), key))).code,
    close: () => link.close(),
  };
}
