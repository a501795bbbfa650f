// The only code that touches the host bridge. Outside the desktop host (a plain browser) and on
// any failure every call resolves without effect, so callers never need to guard.
import type { BridgeEventName, BridgeEventPayloads } from './bridge-events';
import type { HostBridge, HostOperation, HostOperations, WindowLabel } from './bridge-types';

declare global {
  interface Window {
    __KIVORO__?: HostBridge;
  }
}

function bridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__KIVORO__;
}

export function isInHost(): boolean {
  return bridge() !== undefined;
}

/** The label of the window this page is in, or undefined outside the host. */
export function currentWindowLabel(): WindowLabel | undefined {
  return bridge()?.windowLabel;
}

type ArgsParam<O extends HostOperation> = HostOperations[O]['args'] extends undefined
  ? []
  : [args: HostOperations[O]['args']];

/** Calls a host operation; resolves to undefined outside the host or when the host refuses. */
export async function hostCall<O extends HostOperation>(
  operation: O,
  ...args: ArgsParam<O>
): Promise<HostOperations[O]['result'] | undefined> {
  return (await hostTry(operation, ...args)).value;
}

/** Like hostCall, but tells a failure apart for the few places that name a text for it. */
export async function hostTry<O extends HostOperation>(
  operation: O,
  ...args: ArgsParam<O>
): Promise<{ value?: HostOperations[O]['result']; error?: string }> {
  const host = bridge();
  if (!host) return { error: 'sem host' };
  try {
    const value = (await host.invoke(operation, args[0])) as HostOperations[O]['result'];
    return { value };
  } catch (reason) {
    return { error: typeof reason === 'string' ? reason : String(reason) };
  }
}

/**
 * For the few flows that show their own texts for failures: rejects with the host's refusal (a text),
 * and outside the host with a script error, as any unguarded call would.
 */
export async function hostInvoke<O extends HostOperation>(
  operation: O,
  ...args: ArgsParam<O>
): Promise<HostOperations[O]['result']> {
  const host = bridge();
  if (!host) throw new TypeError('window.__KIVORO__ is undefined');
  return (await host.invoke(operation, args[0])) as HostOperations[O]['result'];
}

/** Listens to a bridge event; returns the function that stops listening (a no-op outside the host). */
export async function hostListen<E extends BridgeEventName>(
  event: E,
  handler: (payload: BridgeEventPayloads[E]) => void,
): Promise<() => Promise<void>> {
  const host = bridge();
  const noop = async () => {};
  if (!host) return noop;
  try {
    const unlisten = await host.listen(event, (e) => handler(e.payload as BridgeEventPayloads[E]));
    return async () => {
      try {
        await unlisten();
      } catch {
        // The window may already be gone; nothing to undo.
      }
    };
  } catch {
    return noop;
  }
}

export async function hostEmit<E extends BridgeEventName>(event: E, payload: BridgeEventPayloads[E]): Promise<void> {
  const host = bridge();
  if (!host) return;
  try {
    await host.emit(event, payload);
  } catch {
    // Guarded like every host call.
  }
}

/** The three title-bar actions, on the window this page is in. */
export const currentWindow = {
  minimize: () => hostCall('window.minimize'),
  toggleMaximize: () => hostCall('window.toggleMaximize'),
  close: async () => {
    const label = currentWindowLabel();
    if (label) await hostCall('window.close', { label });
  },
};
