// An HTTP server of a test on a free loopback port, stopped with its open connections.
import type { Server } from 'node:http';

export interface LoopbackServer {
  url: string;
  stop(): Promise<void>;
}

export function listenOnLoopback(server: Server): Promise<LoopbackServer> {
  return new Promise((ready) => {
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      ready({
        url: `http://127.0.0.1:${port}`,
        stop: () =>
          new Promise((done) => {
            server.close(() => done());
            server.closeAllConnections();
          }),
      });
    });
  });
}
