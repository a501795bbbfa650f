// Build-time only (vite.config.ts). Every request of the host's pages crosses to the host's UI thread,
// so the code the entries (router, app, layout, pages) import statically, all of which runs before a
// first paint, goes out in a few large chunks instead of a dozen small ones. Modules are grouped by the
// set of entries that reach them: a page then loads only code it uses itself. That matters beyond size,
// since some modules act when they load (the backend client signs in and announces it to the other pages),
// and the overlay page must not run them.
// Code reached only through a dynamic import() keeps the default splitting and loads later.
// Nothing here lists pages, so new routes are covered as they come.
import { createHash } from 'node:crypto';
import type { Plugin } from 'vite';

export const START_UP_CHUNK = 'start-up';

export interface ModuleGraph {
  ids: Iterable<string>;
  isEntry(id: string): boolean;
  staticImports(id: string): readonly string[];
}

/** The modules `entry` reaches through static imports alone, itself and other entries left out. */
function reachedFrom(entry: string, graph: ModuleGraph): Set<string> {
  const seen = new Set([entry]);
  const queue = [entry];
  while (queue.length > 0) {
    for (const next of graph.staticImports(queue.pop()!)) {
      if (seen.has(next) || graph.isEntry(next)) continue;
      seen.add(next);
      queue.push(next);
    }
  }
  seen.delete(entry);
  return seen;
}

/**
 * The chunk of every module an entry reaches through static imports. Modules that every such entry
 * reaches go to the start-up chunk; the others go to one chunk per set of entries that reach them.
 * A chunk so built only imports chunks reached by more entries, so chunks never import each other
 * in a cycle.
 */
export function startUpChunks(graph: ModuleGraph): Map<string, string> {
  const entries = [...graph.ids].filter((id) => graph.isEntry(id)).sort();
  const reachers = new Map<string, string[]>();
  for (const entry of entries) {
    for (const id of reachedFrom(entry, graph)) {
      const list = reachers.get(id);
      if (list) list.push(entry);
      else reachers.set(id, [entry]);
    }
  }
  const chunks = new Map<string, string>();
  for (const [id, list] of reachers) {
    chunks.set(id, list.length === entries.length ? START_UP_CHUNK : `${START_UP_CHUNK}-${groupName(list)}`);
  }
  return chunks;
}

// Stable across builds while the set of entries stays the same.
function groupName(entries: readonly string[]): string {
  return createHash('sha256').update(entries.join('\n')).digest('hex').slice(0, 8);
}

/** Client build only: the server build that prerenders the shells keeps its own chunks. */
export function startUpChunk(): Plugin {
  let clientBuild = false;
  return {
    name: 'kivoro-start-up-chunk',
    apply: 'build',
    configResolved(config) {
      clientBuild = !config.build.ssr;
    },
    outputOptions(options) {
      if (!clientBuild) return null;
      let chunks: Map<string, string> | undefined;
      return {
        ...options,
        manualChunks(id, { getModuleIds, getModuleInfo }) {
          chunks ??= startUpChunks({
            ids: getModuleIds(),
            isEntry: (module) => getModuleInfo(module)?.isEntry ?? false,
            staticImports: (module) => getModuleInfo(module)?.importedIds ?? [],
          });
          return chunks.get(id);
        },
      };
    },
  };
}
