// Access tokens signed the way the backend's auth signs them (HS256 under the data folder's secret), for tests
// that need one a sign-in cannot give: expired, forged, or with chosen claims.
import { createHmac } from 'node:crypto';

const base64url = (value) => Buffer.from(value).toString('base64url');

export function signToken(secret, claims) {
  const input = `${base64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }))}.${base64url(JSON.stringify(claims))}`;
  return `${input}.${createHmac('sha256', secret).update(input).digest('base64url')}`;
}

/** A signed-in user's token for `userId`, valid for `expiresIn` seconds (negative: already expired). */
export function accessToken(backend, userId, { expiresIn = 3600 } = {}) {
  const now = Math.floor(Date.now() / 1000);
  return signToken(backend.jwtSecret, { sub: userId, role: 'authenticated', aud: 'authenticated', iat: now, exp: now + expiresIn });
}
