import { expect, it } from 'vitest';
import { deriveMyDisplayName } from './display-name';

it.each([
  ['Ana', 'ana@x.com', 'Ana'],
  ['', 'joao.silva@x.com', 'joao.silva'],
  [null, null, 'você'],
  ['', '@x.com', 'você'],
])('myDisplayName(%j, %j) → %j', (name, email, expected) => {
  expect(deriveMyDisplayName(name, email)).toBe(expected);
});
