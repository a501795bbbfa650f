import { describe, expect, it } from 'vitest';
import { startUpModules } from './start-up-chunk';

// entries: router, page-a, page-b. Static imports only; `lazy` is reached through a dynamic import
// (so it is in no static list), and `cycle-*` import each other.
const imports: Record<string, string[]> = {
  router: ['runtime'],
  'page-a': ['runtime', 'only-a', 'cycle-1'],
  'page-b': ['cycle-2', 'only-b'],
  runtime: ['helpers'],
  helpers: [],
  'only-a': ['page-b'],
  'only-b': [],
  'cycle-1': ['cycle-2'],
  'cycle-2': ['cycle-1'],
  lazy: ['runtime', 'lazy-only'],
  'lazy-only': [],
};
const entries = new Set(['router', 'page-a', 'page-b']);

describe('the start-up chunk', () => {
  const startUp = startUpModules({
    ids: Object.keys(imports),
    isEntry: (id) => entries.has(id),
    staticImports: (id) => imports[id] ?? [],
  });

  it.each([
    ['runtime', true, 'imported by entries'],
    ['helpers', true, 'reached through another module'],
    ['only-a', true, 'reached by one entry only'],
    ['cycle-1', true, 'in a cycle an entry reaches'],
    ['cycle-2', true, 'in a cycle an entry reaches'],
    ['page-b', false, 'an entry, even when another module imports it'],
    ['lazy', false, 'reached only through a dynamic import'],
    ['lazy-only', false, 'reached only from lazily loaded code'],
  ])('%s: %s (%s)', (id, expected) => {
    expect(startUp.has(id)).toBe(expected);
  });
});
