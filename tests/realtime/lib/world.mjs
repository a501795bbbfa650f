// A small community fixture: alice owns "S1" (text channel, voice channel) with
// bob as a member; carol owns "S2" alone. alice and bob are friends with a
// direct conversation. Channel "marcador" of S1 only carries test markers.
import { createUsers } from '../../lib/users.mjs';

export async function buildWorld(backend) {
  const one = (statement) => backend.sql(statement).split('\n')[0];
  const [alice, bob, carol] = await createUsers(backend, 'alice', 'bob', 'carol');
  const s1 = one(`insert into servers (name, owner_id) values ('S1', '${alice.id}') returning id`);
  const s2 = one(`insert into servers (name, owner_id) values ('S2', '${carol.id}') returning id`);
  backend.sql(
    `insert into server_members (server_id, profile_id, role) values ('${s1}', '${alice.id}', 'admin'), ('${s1}', '${bob.id}', 'membro'), ('${s2}', '${carol.id}', 'admin')`,
  );
  const c1 = one(`insert into channels (server_id, name, kind) values ('${s1}', 'geral', 'text') returning id`);
  const c1b = one(`insert into channels (server_id, name, kind) values ('${s1}', 'off-topic', 'text') returning id`);
  const marks = one(`insert into channels (server_id, name, kind) values ('${s1}', 'marcador', 'text') returning id`);
  const v1 = one(`insert into channels (server_id, name, kind) values ('${s1}', 'voz', 'voice') returning id`);
  const c2 = one(`insert into channels (server_id, name, kind) values ('${s2}', 'geral', 'text') returning id`);
  const [low, high] = [alice.id, bob.id].sort();
  backend.sql(`insert into friendships (requester_id, addressee_id, status) values ('${alice.id}', '${bob.id}', 'accepted')`);
  const dm = one(`insert into dm_channels (user_a, user_b) values ('${low}', '${high}') returning id`);
  return { alice, bob, carol, s1, s2, c1, c1b, v1, c2, dm, marks, one };
}
