// Users and their access tokens, signed the way the backend's auth signs them.
import { createHmac, randomUUID } from 'node:crypto';

const base64url = (value) => Buffer.from(value).toString('base64url');

export function signToken(secret, claims) {
  const header = base64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
  const body = base64url(JSON.stringify(claims));
  const signature = createHmac('sha256', secret).update(`${header}.${body}`).digest('base64url');
  return `${header}.${body}.${signature}`;
}

export function accessToken(backend, userId, { expiresIn = 3600 } = {}) {
  const now = Math.floor(Date.now() / 1000);
  return signToken(backend.jwtSecret, { sub: userId, role: 'authenticated', aud: 'authenticated', iat: now, exp: now + expiresIn });
}

// Creates an account with its profile; returns { id, username, token }.
export function createUser(backend, username = `user_${randomUUID().slice(0, 8)}`) {
  const id = randomUUID();
  backend.sql(
    `insert into auth.users (id, email, raw_user_meta_data) values ('${id}', '${username}@example.test', '{"username":"${username}"}');` +
      `insert into public.profiles (id, username) values ('${id}', '${username}') on conflict (id) do nothing;`,
  );
  return { id, username, token: accessToken(backend, id) };
}
