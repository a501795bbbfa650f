/**
 * Runs `work` once the next frame has been painted, so work nobody sees yet does not hold that
 * paint back. Everything asked for before that frame runs in one task (one list's rows share one
 * update). Returns a function that cancels it if it has not run.
 */
export function afterPaint(work: () => void): () => void {
  waiting.add(work);
  if (waiting.size === 1) requestAnimationFrame(() => setTimeout(runWaiting));
  return () => waiting.delete(work);
}

const waiting = new Set<() => void>();

function runWaiting(): void {
  const due = [...waiting];
  waiting.clear();
  for (const work of due) work();
}
