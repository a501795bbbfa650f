import { describe, expect, it } from 'vitest';
import { createClient } from '@supabase/supabase-js';
import { supabaseCommunityBackend } from './community-backend';

/** The real client library, with the network replaced by canned answers; requests are recorded. */
function clientAnswering(body: unknown, status = 200) {
  const requests: { method: string; url: URL; body: unknown }[] = [];
  const client = createClient('http://127.0.0.1:9', 'sb_publishable_test', {
    auth: { persistSession: false, autoRefreshToken: false },
    global: {
      fetch: async (input, init) => {
        const url = new URL(input instanceof Request ? input.url : String(input));
        requests.push({ method: init?.method ?? 'GET', url, body: init?.body ? JSON.parse(String(init.body)) : undefined });
        return new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } });
      },
    },
  });
  return { backend: supabaseCommunityBackend(client), requests };
}

const query = (url: URL) => Object.fromEntries(url.searchParams);

describe('community backend on the wire', () => {
  it('lists the own communities in join order and leaves out unreadable ones', async () => {
    const server = { id: 's1', name: 'A', color: null, owner_id: 'o', icon_url: null, join_sound_url: null };
    const { backend, requests } = clientAnswering([{ created_at: 't1', servers: server }, { created_at: 't2', servers: null }]);
    expect(await backend.listMyCommunities('me')).toEqual({ data: [server], error: null });
    expect(requests[0]!.url.pathname).toBe('/rest/v1/server_members');
    expect(query(requests[0]!.url)).toEqual({
      select: 'created_at,servers(id,name,color,owner_id,icon_url,join_sound_url)',
      profile_id: 'eq.me',
      order: 'created_at.asc',
    });
  });

  it('asks for the newest valid invite exactly as the backend expects', async () => {
    const { backend, requests } = clientAnswering([]);
    expect(await backend.currentInvite('s1', '2026-12-16T10:00:00.000Z')).toEqual({ data: null, error: null });
    expect(query(requests[0]!.url)).toEqual({
      select: 'code,expires_at,revoked,uses,max_uses',
      server_id: 'eq.s1',
      revoked: 'eq.false',
      expires_at: 'gt.2026-12-16T10:00:00.000Z',
      order: 'created_at.desc',
      limit: '1',
    });
  });

  it.each([
    ['the community id', 200, 'srv-1', { data: 'srv-1', error: null }],
    ['no value', 200, null, { data: null, error: null }],
    ['the function message', 400, { code: 'P0001', message: 'Convite inválido ou expirado.', details: null, hint: null }, { data: null, error: expect.objectContaining({ message: 'Convite inválido ou expirado.' }) }],
  ])('redeem_invite answering %s', async (_label, status, body, expected) => {
    const { backend, requests } = clientAnswering(body, status);
    expect(await backend.redeemInvite('abc')).toEqual(expected);
    expect([requests[0]!.method, requests[0]!.url.pathname, requests[0]!.body]).toEqual(['POST', '/rest/v1/rpc/redeem_invite', { _code: 'abc' }]);
  });
});
