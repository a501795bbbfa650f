// Test fixture: an in-memory stand-in for the backend calls, whose answers a test can hold back.
import type { CommunityBackend, Outcome } from './community-backend';

type Method = keyof CommunityBackend;

export interface HeldCall {
  method: Method;
  args: unknown[];
  resolve(outcome: Outcome<unknown>): void;
}

export const ok = <T>(data: T): Outcome<T> => ({ data, error: null });
export const failed = (message?: string): Outcome<never> => ({ data: null, error: message === undefined ? {} : { message } });

/**
 * Each method answers from `answers` (a value or a function of the arguments); methods listed in
 * `hold` instead wait until the test resolves them, so answers can be made to arrive out of order.
 */
export function fakeCommunityBackend(answers: Partial<Record<Method, Outcome<unknown> | ((...args: never[]) => Outcome<unknown>)>> = {}) {
  const calls: { method: Method; args: unknown[] }[] = [];
  const held: HeldCall[] = [];
  const hold = new Set<Method>();
  const backend = new Proxy({} as CommunityBackend, {
    get(_target, property) {
      const method = property as Method;
      return (...args: unknown[]) => {
        calls.push({ method, args });
        if (hold.has(method)) {
          return new Promise((resolve) => held.push({ method, args, resolve }));
        }
        const answer = answers[method];
        const outcome = typeof answer === 'function' ? (answer as (...a: unknown[]) => Outcome<unknown>)(...args) : answer;
        return Promise.resolve(outcome ?? ok(defaultData(method)));
      };
    },
  });
  return { backend, calls, held, hold, answers, callsOf: (method: Method) => calls.filter((c) => c.method === method) };
}

function defaultData(method: Method): unknown {
  return method.startsWith('list') ? [] : null;
}

/** Lets every pending promise callback run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}
