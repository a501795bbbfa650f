import { describe, expect, it } from 'vitest';
import { ATTACHMENT_TOO_LARGE_TEXT, MAX_ATTACHMENT_BYTES, acceptFile, safeAttachmentUrl } from './attachment';

describe('acceptFile', () => {
  const file = (size: number, name = 'f') => ({ size, name, type: '' }) as unknown as File;
  const earlier = file(1, 'earlier');

  it('accepts exactly the limit and clears an earlier error', () => {
    const f = file(MAX_ATTACHMENT_BYTES);
    expect(acceptFile({ file: earlier, error: ATTACHMENT_TOO_LARGE_TEXT }, f)).toEqual({ file: f, error: '' });
  });

  it('refuses one byte more and keeps the earlier attachment', () => {
    expect(acceptFile({ file: earlier, error: '' }, file(MAX_ATTACHMENT_BYTES + 1))).toEqual({
      file: earlier,
      error: 'Arquivo muito grande — o limite é 15 MB.',
    });
  });
});

it.each([
  ['http://127.0.0.1:54321/storage/v1/object/public/uploads/a/b.png', 'http://127.0.0.1:54321/storage/v1/object/public/uploads/a/b.png'],
  ['https://x.io/f.pdf', 'https://x.io/f.pdf'],
  ['javascript:alert(1)', null],
  [' JavaScript:alert(1)', null],
  ['data:text/html,<script>alert(1)</script>', null],
  ['/relative/path', null],
  ['', null],
])('attachment URL %s is linked as %s', (url, expected) => {
  expect(safeAttachmentUrl(url)).toBe(expected);
});
