import { describe, expect, it } from 'vitest';
import { inviteCodeFromText, inviteLinkOf } from './invite-code';

describe('invite text → code', () => {
  it.each([
    ['abc123', { code: 'abc123' }],
    ['  abc123  ', { code: 'abc123' }],
    ['https://kivoro.app/convite/abc123', { code: 'abc123' }],
    ['kivoro.app/convite/ abc123 ', { code: 'abc123' }],
    ['kivoro.app/convite/', { error: 'Convite inválido.' }],
    ['https://kivoro.app/convite/ ', { error: 'Convite inválido.' }],
    ['   ', { error: 'Convite inválido.' }],
  ])('%j → %j', (text, expected) => {
    expect(inviteCodeFromText(text)).toEqual(expected);
  });

  it('a link made from a code reads back to the same code', () => {
    const link = inviteLinkOf('kivoro.app', 'k9Xy');
    expect(link).toBe('kivoro.app/convite/k9Xy');
    expect(inviteCodeFromText(link)).toEqual({ code: 'k9Xy' });
    expect(inviteLinkOf('kivoro.app', null)).toBe('');
  });
});
