// Build-time only (vite.config.ts). Every request of the host's pages crosses to the host's UI thread,
// so the code the entries (router, app, layout, pages) import statically, all of which runs before a
// first paint, goes out as one chunk instead of a dozen small ones; the pages share most of it anyway.
// Code reached only through a dynamic import() keeps the default splitting and loads later.
// Nothing here lists pages, so new routes are covered as they come.
import type { Plugin } from 'vite';

export const START_UP_CHUNK = 'start-up';

export interface ModuleGraph {
  ids: Iterable<string>;
  isEntry(id: string): boolean;
  staticImports(id: string): readonly string[];
}

/** Modules an entry reaches through static imports alone; the entries themselves stay files of their own. */
export function startUpModules(graph: ModuleGraph): Set<string> {
  const entries = [...graph.ids].filter((id) => graph.isEntry(id));
  const seen = new Set(entries);
  const queue = [...entries];
  while (queue.length > 0) {
    for (const next of graph.staticImports(queue.pop()!)) {
      if (seen.has(next)) continue;
      seen.add(next);
      queue.push(next);
    }
  }
  for (const entry of entries) seen.delete(entry);
  return seen;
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
      let startUp: Set<string> | undefined;
      return {
        ...options,
        manualChunks(id, { getModuleIds, getModuleInfo }) {
          startUp ??= startUpModules({
            ids: getModuleIds(),
            isEntry: (module) => getModuleInfo(module)?.isEntry ?? false,
            staticImports: (module) => getModuleInfo(module)?.importedIds ?? [],
          });
          return startUp.has(id) ? START_UP_CHUNK : undefined;
        },
      };
    },
  };
}
