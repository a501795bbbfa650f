// A DevTools trace of the main page loading in a started engine (a reload, caches bypassed): its requests,
// script compile and run, parsing and the first paint. The host's engine opens its DevTools endpoint only
// after its page has begun to load, so a start cannot be traced from its first moment; the engine's own
// start is the spawn-to-navigation figure of the start timings instead.
// startBreakdown() turns the events into the phases printed by the start-up benchmark.
import CDP from 'chrome-remote-interface';
import { waitFor } from '../../tests/host/harness/host-harness.mjs';

const CATEGORIES = ['devtools.timeline', 'blink.user_timing', 'loading', 'v8', 'toplevel', 'navigation'];

/** Traces a reload of the page `client` is attached to, on the browser at `port`, until its first paint and load. */
export async function traceReload(port, client) {
  const version = await (await fetch(`http://127.0.0.1:${port}/json/version`)).json();
  const browser = await CDP({ target: version.webSocketDebuggerUrl });
  try {
    const events = [];
    browser.on('Tracing.dataCollected', ({ value }) => events.push(...value));
    await browser.Tracing.start({ transferMode: 'ReportEvents', traceConfig: { includedCategories: CATEGORIES } });
    const before = (await client.Runtime.evaluate({ expression: 'performance.timeOrigin', returnByValue: true })).result.value;
    await client.Page.reload({ ignoreCache: true });
    const painted = `performance.timeOrigin !== ${before} && document.readyState === "complete" && performance.getEntriesByName("first-contentful-paint").length > 0`;
    await waitFor('the reloaded page painted', async () => (await client.Runtime.evaluate({ expression: painted, returnByValue: true })).result.value, { interval: 20, timeout: 60000 });
    const complete = new Promise((resolve) => browser.once('Tracing.tracingComplete', resolve));
    await browser.Tracing.end();
    await complete;
    return events;
  } finally {
    await browser.close();
  }
}

const SCRIPT_COMPILE = new Set(['v8.compile', 'v8.compileModule', 'V8.CompileCode', 'v8.produceModuleCache', 'v8.produceCache']);
const SCRIPT_RUN = new Set(['EvaluateScript', 'v8.evaluateModule', 'FunctionCall', 'TimerFire', 'FireAnimationFrame', 'RunMicrotasks']);
const PARSE = new Set(['ParseHTML', 'ParseAuthorStyleSheet']);
const RENDER = new Set(['UpdateLayoutTree', 'Layout', 'PrePaint', 'Paint', 'Layerize', 'UpdateLayer', 'CompositeLayers']);

function threadNames(events) {
  const names = new Map();
  for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') names.set(`${e.pid}:${e.tid}`, e.args.name);
  return names;
}

/** Busy time of the given names on one thread inside [from, to], counting nested events of the set once. */
function busy(events, thread, names, from, to) {
  const spans = events
    .filter((e) => `${e.pid}:${e.tid}` === thread && e.ph === 'X' && names.has(e.name) && e.ts >= from && e.ts <= to)
    .map((e) => [e.ts, e.ts + (e.dur ?? 0)])
    .sort((a, b) => a[0] - b[0]);
  let total = 0;
  let end = -Infinity;
  for (const [start, stop] of spans) {
    if (stop <= end) continue;
    total += stop - Math.max(start, end);
    end = stop;
  }
  return total / 1000;
}

/**
 * Phases from the page's navigation start to its first contentful paint, in ms: the page's requests, the
 * renderer's script compile and run, parsing, style-layout-paint, tile raster (all raster threads), and how
 * busy the browser's UI thread was (where the host answers its scheme requests). Phases overlap: they run
 * on different threads. `pageUrl` picks the page among the trace's navigations.
 */
export function startBreakdown(events, pageUrl) {
  const threads = threadNames(events);
  const navigation = events.find((e) => e.name === 'navigationStart' && String(e.args?.data?.documentLoaderURL ?? '').startsWith(pageUrl));
  if (!navigation) return null;
  const paint = events.find((e) => e.name === 'firstContentfulPaint' && e.pid === navigation.pid && e.ts >= navigation.ts);
  const from = navigation.ts;
  const to = paint ? paint.ts : Math.max(...events.map((e) => e.ts));
  const renderer = [...threads].find(([key, name]) => name === 'CrRendererMain' && key.startsWith(`${navigation.pid}:`))?.[0];
  const ui = [...threads].find(([, name]) => name === 'CrBrowserMain')?.[0];
  const rasterThreads = [...threads].filter(([, name]) => name.startsWith('CompositorTileWorker')).map(([key]) => key);
  const requests = events.filter((e) => e.name === 'ResourceSendRequest' && e.ts >= from && e.ts <= to);
  const finished = events.filter((e) => e.name === 'ResourceFinish' && e.ts >= from && e.ts <= to);
  const ms = (ts) => (ts - from) / 1000;
  return {
    requests: requests.length,
    lastResponse: finished.length ? ms(Math.max(...finished.map((e) => e.ts))) : NaN,
    compile: busy(events, renderer, SCRIPT_COMPILE, from, to),
    run: busy(events, renderer, SCRIPT_RUN, from, to),
    parse: busy(events, renderer, PARSE, from, to),
    render: busy(events, renderer, RENDER, from, to),
    uiThread: ui ? busy(events, ui, new Set(['ThreadControllerImpl::RunTask']), from, to) : NaN,
    raster: rasterThreads.reduce((sum, thread) => sum + busy(events, thread, new Set(['TaskGraphRunner::RunTask']), from, to), 0),
    paint: paint ? ms(paint.ts) : NaN,
  };
}

export function formatBreakdown(b) {
  if (!b) return 'no navigation in the trace';
  const f = (v) => (Number.isNaN(v) ? '?' : v.toFixed(0));
  return `${b.requests} requests (last answered at ${f(b.lastResponse)} ms), script compile ${f(b.compile)} ms, script run ${f(b.run)} ms, ` +
    `HTML/CSS parse ${f(b.parse)} ms, style-layout-paint ${f(b.render)} ms, tile raster ${f(b.raster)} ms, browser UI thread busy ${f(b.uiThread)} ms; ` +
    `first contentful paint at ${f(b.paint)} ms`;
}
