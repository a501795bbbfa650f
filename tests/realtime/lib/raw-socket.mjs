// A bare websocket speaking the wire protocol by hand, for input the real client never sends.
import WebSocket from 'ws';
import { Inbox } from './client.mjs';

export async function rawSocket(backend, { vsn = '2.0.0', apikey = backend.publishableKey } = {}) {
  const url = `${backend.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${encodeURIComponent(apikey)}&vsn=${vsn}`;
  const socket = new WebSocket(url);
  const inbox = new Inbox();
  socket.on('message', (data, isBinary) => {
    if (isBinary) return inbox.push({ binary: data });
    const frame = JSON.parse(data.toString());
    inbox.push(Array.isArray(frame) ? { join_ref: frame[0], ref: frame[1], topic: frame[2], event: frame[3], payload: frame[4] } : frame);
  });
  const closed = new Promise((done) => socket.on('close', (code, reason) => done({ code, reason: reason.toString() })));
  await new Promise((done, fail) => {
    socket.once('open', done);
    socket.once('error', fail);
  });
  let ref = 0;
  return {
    socket,
    inbox,
    closed,
    send(topic, event, payload, joinRef = null) {
      const id = String(++ref);
      socket.send(JSON.stringify([joinRef, id, topic, event, payload]));
      return id;
    },
    sendRaw(data) {
      socket.send(data);
    },
    async reply(id, timeoutMs = 5000) {
      const items = await inbox.until((items) => items.some((item) => item.ref === id && item.event === 'phx_reply'), timeoutMs, `reply ${id}`);
      return items.find((item) => item.ref === id && item.event === 'phx_reply').payload;
    },
    close() {
      socket.close();
    },
  };
}

// Resolves with the HTTP status a refused websocket upgrade gets.
export function upgradeStatus(url) {
  return new Promise((done) => {
    const socket = new WebSocket(url);
    socket.on('unexpected-response', (_request, response) => {
      done(response.statusCode);
      socket.terminate();
    });
    socket.on('open', () => {
      done(101);
      socket.close();
    });
    socket.on('error', () => {});
  });
}
