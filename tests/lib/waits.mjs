// Waiting in tests: for a result to show (waitFor, settledValue), or, where a test checks that something does NOT
// happen, for one deliberate bounded look (boundedLook), the only wait paced by the clock.
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `check` until it returns a truthy value (thrown errors count as not yet) and returns that value. */
export async function waitFor(what, check, { timeout = 15000, interval = 50 } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() >= deadline) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await pause(interval);
  }
}

/**
 * Polls `measure` until `accept` takes its value, and returns the last value either way, so that the caller's own
 * assertion on it reports what was seen.
 */
export async function settledValue(measure, accept, { timeout = 15000, interval = 50 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await measure();
    if (accept(value) || Date.now() >= deadline) return value;
    await pause(interval);
  }
}

/**
 * Gives something that must not happen (a message, a move, a second request, a script running) the time in which it
 * would have shown, before the test asserts that it did not. `what` names it for whoever reads the test.
 */
export async function boundedLook(what, ms) {
  if (!what || !(ms > 0 && ms <= 5000)) throw new Error(`boundedLook needs a reason and at most 5 s, got ${what}, ${ms}`);
  await pause(ms);
}

/** The promise's value, or null when it has not settled within `ms` (a limit on waiting, not a pace). */
export function within(promise, ms) {
  let timer;
  return Promise.race([promise, new Promise((resolve) => (timer = setTimeout(() => resolve(null), ms)))]).finally(() => clearTimeout(timer));
}
