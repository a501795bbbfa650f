// One local backend with its seeded world for a whole test file, and page
// clients that are all closed before the backend stops. `ready` receives
// { backend, world } once both exist.
import { after, before } from 'node:test';
import { LocalBackend } from '../../lib/local-backend.mjs';
import { buildWorld } from './world.mjs';
import { closeAll, pageClient } from './client.mjs';

export function backendForFile(ready) {
  let backend;
  const clients = [];
  before(async () => {
    backend = await LocalBackend.start();
    ready({ backend, world: await buildWorld(backend) });
  });
  after(async () => {
    await closeAll(clients);
    await backend.dispose();
  });
  const client = (user) => {
    const created = pageClient(backend, user);
    clients.push(created);
    return created;
  };
  return { client };
}
