import { describe, expect, it } from 'vitest';
import { START_UP_CHUNK, startUpChunks } from './start-up-chunk';

// entries: router, page-a, page-b. Static imports only; `lazy` is reached through a dynamic import
// (so it is in no static list), `cycle-*` import each other, and `client` stands for a module that acts
// when it loads and that only page-a uses.
const imports: Record<string, string[]> = {
  router: ['runtime'],
  'page-a': ['runtime', 'only-a', 'cycle-1', 'client'],
  'page-b': ['runtime', 'cycle-2', 'only-b'],
  runtime: ['helpers'],
  helpers: [],
  client: ['helpers'],
  'only-a': ['page-b'],
  'only-b': [],
  'cycle-1': ['cycle-2'],
  'cycle-2': ['cycle-1'],
  lazy: ['runtime', 'lazy-only'],
  'lazy-only': [],
};
const entries = new Set(['router', 'page-a', 'page-b']);

describe('the start-up chunks', () => {
  const chunks = startUpChunks({
    ids: Object.keys(imports),
    isEntry: (id) => entries.has(id),
    staticImports: (id) => imports[id] ?? [],
  });

  it.each([
    ['runtime', 'imported by every entry'],
    ['helpers', 'reached by every entry through other modules'],
  ])('%s goes to the start-up chunk (%s)', (id) => {
    expect(chunks.get(id)).toBe(START_UP_CHUNK);
  });

  it('keeps what one page alone reaches out of the chunks the other pages load', () => {
    expect(chunks.get('client')).toBe(chunks.get('only-a'));
    expect(chunks.get('client')).not.toBe(START_UP_CHUNK);
    expect(chunks.get('only-b')).not.toBe(chunks.get('only-a'));
    expect(chunks.get('only-b')).not.toBe(START_UP_CHUNK);
  });

  it('puts modules reached by the same pages together, whatever the path', () => {
    expect(chunks.get('cycle-1')).toBe(chunks.get('cycle-2'));
    expect([chunks.get('only-a'), chunks.get('only-b'), START_UP_CHUNK]).not.toContain(chunks.get('cycle-1'));
  });

  it.each([
    ['page-b', 'an entry, even when another module imports it'],
    ['lazy', 'reached only through a dynamic import'],
    ['lazy-only', 'reached only from lazily loaded code'],
  ])('%s is in no chunk of its own making (%s)', (id) => {
    expect(chunks.has(id)).toBe(false);
  });
});
