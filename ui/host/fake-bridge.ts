// A stand-in for the desktop host in page logic tests: its windows, its event bus and every call made.
// Each call answers one macrotask later, as the real bridge does, so requests can overlap.
import { vi } from 'vitest';
import type { BridgeEvent, HostBridge } from './bridge-types';

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export class FakeBridge {
  readonly windows = new Set<string>(['main']);
  /** Where each window is on the screen; windows without an entry report no position. */
  readonly positions = new Map<string, { x: number; y: number }>();
  readonly calls: { operation: string; args?: object }[] = [];
  readonly emitted: { event: string; payload: unknown }[] = [];
  private readonly listeners = new Map<number, { event: string; handler: (e: BridgeEvent) => void }>();
  private nextId = 1;
  /** Operations the host refuses. */
  readonly refused = new Set<string>();
  /** While set, listen() waits for it: a host slow to register listeners. */
  listenGate: Promise<void> | null = null;

  /** Makes this bridge the page's host; the screen reports the given available size. */
  install(availWidth = 1920, availHeight = 1080): void {
    vi.stubGlobal('window', { __KIVORO__: this.bridge(), screen: { availWidth, availHeight } });
  }

  listenerCount(event: string): number {
    return [...this.listeners.values()].filter((l) => l.event === event).length;
  }

  /** Lets every queued answer and event arrive. */
  async settle(): Promise<void> {
    for (let i = 0; i < 20; i++) await nextTask();
  }

  private bridge(): HostBridge {
    return {
      windowLabel: 'main',
      invoke: (operation, args) => this.invoke(operation, args),
      listen: async (event, handler) => {
        if (this.listenGate) await this.listenGate;
        await nextTask();
        const id = this.nextId++;
        this.listeners.set(id, { event, handler });
        return async () => void this.listeners.delete(id);
      },
      emit: async (event, payload) => {
        this.emitted.push({ event, payload });
        await nextTask();
        for (const [id, listener] of [...this.listeners]) if (listener.event === event) listener.handler({ event, id, payload });
      },
    };
  }

  private async invoke(operation: string, args?: object): Promise<unknown> {
    this.calls.push({ operation, ...(args ? { args } : {}) });
    await nextTask();
    if (this.refused.has(operation)) throw `operation not allowed: ${operation}`;
    const label = (args as { label?: string } | undefined)?.label ?? '';
    switch (operation) {
      case 'window.list':
        return [...this.windows];
      case 'webview.create':
        if (this.windows.has(label)) throw `a window with the label '${label}' already exists`;
        this.windows.add(label);
        return null;
      case 'window.close':
        if (!this.windows.delete(label)) throw `no window with the label '${label}'`;
        return null;
      case 'window.outerPosition': {
        const position = this.windows.has(label) ? this.positions.get(label) : undefined;
        if (!position) throw `no window with the label '${label}'`;
        return position;
      }
      default:
        throw `operation not allowed: ${operation}`;
    }
  }
}
