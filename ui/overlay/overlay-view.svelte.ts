// The overlay page's whole state: the last record the main page sent. The page keeps no logic of its
// own; its buttons only report presses, and the next record shows their result.
import type { OverlayPerson, OverlayRecord } from '../host/bridge-events';
import { BridgeListeners } from '../host/bridge-listeners';
import { hostEmit } from '../host/host';

/** A received record as the page draws it; missing parts give the empty state. */
export function recordFromPayload(payload: Partial<OverlayRecord>): OverlayRecord {
  return {
    channel: typeof payload.channel === 'string' ? payload.channel : '',
    muted: Boolean(payload.muted),
    people: Array.isArray(payload.people) ? distinctPeople(payload.people) : [],
  };
}

// The list is keyed by id: an entry without one, or a repeated one, would stop the page from drawing.
function distinctPeople(entries: unknown[]): OverlayPerson[] {
  const seen = new Set<string>();
  return entries.filter((entry): entry is OverlayPerson => {
    const id = typeof entry === 'object' && entry !== null ? (entry as OverlayPerson).id : undefined;
    if (typeof id !== 'string' || seen.has(id)) return false;
    seen.add(id);
    return true;
  });
}

export class OverlayView {
  channel = $state('');
  muted = $state(false);
  people = $state.raw<OverlayPerson[]>([]);
  /** Whether any record has arrived since the page started. */
  received = $state(false);

  private readonly listeners = new BridgeListeners();

  /** Listens for records, then tells the main page this page is ready for the current one. */
  async start(): Promise<void> {
    const listening = await this.listeners.listen('voice-overlay-state', (payload) => {
      if (payload !== null && payload !== undefined) this.show(recordFromPayload(payload));
    });
    if (listening) await hostEmit('voice-overlay-ready', {});
  }

  stop(): Promise<void> {
    return this.listeners.stop();
  }

  show(record: OverlayRecord): void {
    this.channel = record.channel;
    this.muted = record.muted;
    this.people = record.people;
    this.received = true;
  }

  pressMute(): Promise<void> {
    return hostEmit('voice-overlay-action', { action: 'mute' });
  }

  pressLeave(): Promise<void> {
    return hostEmit('voice-overlay-action', { action: 'leave' });
  }
}
