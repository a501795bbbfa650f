import { expect, it } from 'vitest';
import { NEUTRAL_TYPE, uploadContentType } from './upload-type';

it.each([
  ['foto.png', 'image/png', 'image/png'],
  ['FOTO.JPG', 'IMAGE/JPEG', 'image/jpeg'],
  ['relatório.pdf', 'application/pdf', 'application/pdf'],
  ['nota.txt', 'text/plain;charset=utf-8', 'text/plain'],
  ['sem-tipo', '', NEUTRAL_TYPE],
  ['página.html', 'text/html', NEUTRAL_TYPE],
  ['desenho.svg', 'image/svg+xml', NEUTRAL_TYPE],
  ['dados.xml', 'application/xml', NEUTRAL_TYPE],
  ['feed.atom', 'application/atom+xml', NEUTRAL_TYPE],
  ['script.js', 'text/javascript', NEUTRAL_TYPE],
  // The reported type alone is not trusted: an active name is neutral whatever its type.
  ['pagina.html', 'image/png', NEUTRAL_TYPE],
  ['modulo.mjs', 'text/plain', NEUTRAL_TYPE],
  ['x.bin', 'text/html x', NEUTRAL_TYPE],
])('%s (%j) is stored as %s', (name, type, stored) => {
  expect(uploadContentType({ name, type })).toBe(stored);
});
