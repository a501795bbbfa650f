// A forward proxy for the host's engine that sends every request for one address (the backend
// the pages were compiled against) to another (this test's backend) and refuses everything else.
// The engine is pointed at it with --proxy-server, so the compiled-in pages reach the test backend
// without the test taking the settings' fixed port.
import { createServer, request, type Server } from 'node:http';
import { connect } from 'node:net';
import { listenOnLoopback, type LoopbackServer } from '../../../e2e/harness/loopback-server';

export interface LoopbackProxy extends LoopbackServer {
  /** Every request the pages made of the backend so far, as "METHOD path" ("CONNECT" for sockets). */
  requests: readonly string[];
}

export async function startLoopbackProxy(from: URL, to: URL): Promise<LoopbackProxy> {
  const fromHost = from.host;
  const requests: string[] = [];
  const server: Server = createServer((incoming, outgoing) => {
    const target = new URL(incoming.url ?? '/', `http://${incoming.headers.host ?? ''}`);
    if (target.host !== fromHost) {
      outgoing.writeHead(502).end();
      return;
    }
    requests.push(`${incoming.method} ${target.pathname}`);
    const forwarded = request(
      { host: to.hostname, port: to.port, method: incoming.method, path: target.pathname + target.search, headers: { ...incoming.headers, host: to.host } },
      (answer) => {
        outgoing.writeHead(answer.statusCode ?? 502, answer.headers);
        answer.pipe(outgoing);
      },
    );
    forwarded.on('error', () => outgoing.destroy());
    incoming.pipe(forwarded);
  });
  // WebSockets (and anything else tunnelled) arrive as CONNECT.
  server.on('connect', (incoming, socket, head) => {
    if (incoming.url !== fromHost) {
      socket.end('HTTP/1.1 502 Bad Gateway\r\n\r\n');
      return;
    }
    requests.push('CONNECT');
    const upstream = connect(Number(to.port), to.hostname, () => {
      socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    upstream.on('error', () => socket.destroy());
    socket.on('error', () => upstream.destroy());
  });
  return { ...(await listenOnLoopback(server)), requests };
}
