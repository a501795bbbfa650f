import { describe, expect, it } from 'vitest';
import { backendErrorText, CODE_FALLBACK_TEXT, PASSWORD_FALLBACK_TEXT, RATE_LIMIT_TEXT } from './error-text';

describe('backend error text', () => {
  it.each([
    ['service message kept unchanged', { message: 'Invalid login credentials' }, 'password', 'Invalid login credentials'],
    ['message trimmed', { message: '  Token has expired  ' }, 'code', 'Token has expired'],
    ['rate limit, any case', { message: 'Email RATE LIMIT exceeded' }, 'code', RATE_LIMIT_TEXT],
    ['rate limit inside a sentence', { message: 'For security: rate limit reached' }, 'password', RATE_LIMIT_TEXT],
    ['empty message, password form', { message: '   ' }, 'password', PASSWORD_FALLBACK_TEXT],
    ['"{}" message, code form', { message: '{}' }, 'code', CODE_FALLBACK_TEXT],
    ['"[object Object]"', { message: '[object Object]' }, 'password', PASSWORD_FALLBACK_TEXT],
    ['non-text message', { message: { detail: 'x' } }, 'code', CODE_FALLBACK_TEXT],
    ['no message at all', { status: 500 }, 'password', PASSWORD_FALLBACK_TEXT],
    ['not an object', 'boom', 'code', CODE_FALLBACK_TEXT],
    ['null', null, 'password', PASSWORD_FALLBACK_TEXT],
  ] as const)('%s', (_name, error, form, expected) => {
    expect(backendErrorText(error, form)).toBe(expected);
  });
});
