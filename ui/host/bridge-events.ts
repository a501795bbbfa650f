// Bridge events between the main and overlay windows, with their payloads.
// Subsystems add their events here so that every payload type lives in one place.

export interface OverlayPerson {
  id: string;
  name: string;
  initial: string;
  color: string;
  muted: boolean;
  speaking: boolean;
}

export interface OverlayRecord {
  channel: string;
  muted: boolean;
  people: OverlayPerson[];
}

export interface BridgeEventPayloads {
  'voice-overlay-state': OverlayRecord | null;
  'voice-overlay-action': { action: string };
  'voice-overlay-ready': Record<string, never>;
}

export type BridgeEventName = keyof BridgeEventPayloads;
