// A backend restart under connected clients: they resubscribe by themselves,
// and no change is lost or delivered twice around it.
import { after, before, it } from 'node:test';
import assert from 'node:assert/strict';
import { LocalBackend } from '../lib/local-backend.mjs';
import { buildWorld } from './lib/world.mjs';
import { Inbox, closeAll, pageClient } from './lib/client.mjs';

let backend, world, page;

before(async () => {
  backend = await LocalBackend.start();
  world = await buildWorld(backend);
});
after(async () => {
  if (page) await closeAll([page]);
  await backend.dispose();
});

it('clients resubscribe after a restart and each change arrives exactly once', async () => {
  page = pageClient(backend, world.alice);
  const statuses = new Inbox();
  const changes = new Inbox();
  const presence = new Inbox();
  const messages = page
    .channel(`messages:${world.c1}`, { config: { private: true } })
    .on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'messages', filter: `channel_id=eq.${world.c1}` }, changes.push);
  messages.subscribe((status) => statuses.push(status));
  const online = page.channel('presence:global', { config: { private: true, presence: { key: world.alice.id } } });
  online.on('presence', { event: 'sync' }, () => presence.push(Object.keys(online.presenceState())));
  online.subscribe(async (status) => {
    if (status === 'SUBSCRIBED') await online.track({ user_id: world.alice.id });
  });
  const subscribedCount = () => statuses.items.filter((status) => status === 'SUBSCRIBED').length;
  await statuses.until(() => subscribedCount() === 1, 5000, 'first SUBSCRIBED');

  const insert = (content) => backend.sql(`insert into messages (channel_id, author_id, content) values ('${world.c1}', '${world.alice.id}', '${content}')`);
  insert('before');
  await changes.count(1);

  await backend.restart();
  await statuses.until(() => subscribedCount() === 2, 30000, 'SUBSCRIBED again after the restart');
  await presence.until((items) => items.at(-1)?.includes(world.alice.id) && items.length > 1, 10000, 'presence tracked again');

  insert('after');
  await changes.until((items) => items.some((item) => item.new.content === 'after'), 5000, 'the change after the restart');
  insert('marker');
  await changes.until((items) => items.some((item) => item.new.content === 'marker'), 5000, 'marker');
  assert.deepEqual(changes.items.map((item) => item.new.content), ['before', 'after', 'marker']);
});
