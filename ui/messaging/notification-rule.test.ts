import { describe, expect, it } from 'vitest';
import { notificationFor } from './notification-rule';

const ctx = { me: 'me', permitted: true, windowFocused: false, displayNameOf: (id: string) => (id === 'b' ? 'Bia' : id.slice(0, 8)) };
const msg = { author_id: 'b', content: '  oi  ', attachment_name: null };

describe('notification rule', () => {
  it.each([
    ['trimmed text', msg, { title: 'Bia', body: 'oi' }],
    ['empty text with attachment name', { ...msg, content: ' ', attachment_name: 'foto.png' }, { title: 'Bia', body: '📎 foto.png' }],
    ['empty text without name', { ...msg, content: '' }, { title: 'Bia', body: 'Novo anexo' }],
    ['unknown author falls back to 8 characters of the id', { ...msg, author_id: '0123456789abcdef' }, { title: '01234567', body: 'oi' }],
  ])('%s', (_name, m, expected) => {
    expect(notificationFor(m, ctx)).toEqual(expected);
  });

  it.each([
    ['focused window', { windowFocused: true }],
    ['no permission', { permitted: false }],
    ['signed out', { me: null }],
    ['own message', { me: 'b' }],
  ])('nothing for %s', (_name, change) => {
    expect(notificationFor(msg, { ...ctx, ...change })).toBe(null);
  });
});
