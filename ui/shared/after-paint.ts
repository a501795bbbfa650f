/**
 * Runs `work` once the next frame has been painted, so work nobody sees yet does not hold that
 * paint back. Returns a function that cancels it if it has not run.
 */
export function afterPaint(work: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => (timer = setTimeout(work)));
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
