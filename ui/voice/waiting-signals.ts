// Signals from someone who is not (yet) a participant of the voice channel. Presence and broadcasts
// travel separately, so a newcomer's offer can arrive before its presence; it is kept, bounded,
// until the presence shows up, and dropped with the session otherwise.
import type { VoiceSignals } from '../backend/realtime-payloads';

type Offer = VoiceSignals['webrtc-offer'];
type Candidate = VoiceSignals['webrtc-ice-candidate'];

export const MAX_WAITING_SENDERS = 16;
export const MAX_WAITING_CANDIDATES = 64;

interface Held {
  offer: Offer;
  candidates: Candidate[];
}

export class WaitingSignals {
  private readonly held = new Map<string, Held>();

  /** The newest offer of a sender replaces an older one, and its candidates with it. */
  offer(from: string, offer: Offer): void {
    if (!this.held.has(from) && this.held.size >= MAX_WAITING_SENDERS) return;
    this.held.set(from, { offer, candidates: [] });
  }

  /** Kept only behind a held offer: without one there is nothing to apply them to. */
  candidate(from: string, candidate: Candidate): void {
    const held = this.held.get(from);
    if (held && held.candidates.length < MAX_WAITING_CANDIDATES) held.candidates.push(candidate);
  }

  take(from: string): Held | undefined {
    const held = this.held.get(from);
    this.held.delete(from);
    return held;
  }

  clear(): void {
    this.held.clear();
  }
}
