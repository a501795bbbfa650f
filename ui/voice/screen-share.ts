// Sharing the own screen in a voice channel. Every connection already has a video sender, so a
// share only puts the capture's track on those senders (or takes it off): no renegotiation. The
// session keeps the shared capture and the error text; this reports them through `events`.
import { stopTracks } from './media-tracks';

export const NO_DISPLAY_CAPTURE_TEXT = 'Este ambiente não permite capturar a tela.';
export const CAPTURE_FAILED_TEXT = 'Não conseguimos capturar a tela. Tente de novo.';

/** The user closing or cancelling the picker is a choice, not a failure. */
const USER_DECLINED = new Set(['NotAllowedError', 'AbortError']);

export type CaptureDisplay = (options: { video: true; audio: false }) => Promise<MediaStream>;

export interface ShareEvents {
  /** The capture now shared, or null once the share ended. */
  changed(capture: MediaStream | null): void;
  /** The text of the last attempt; empty clears it. */
  failed(text: string): void;
}

export interface ScreenShareDeps {
  captureDisplay: CaptureDisplay | null;
  /** The voice channel joined now, if any. */
  channelId(): string | null;
  /** The capture shared now, if any. */
  current(): MediaStream | null;
  /** Puts the track on every peer's share sender (null takes it off); failures are ignored per peer. */
  putOnPeers(track: MediaStreamTrack | null): Promise<void>;
  trackPresence(): Promise<void>;
  events: ShareEvents;
}

export function captureErrorText(error: unknown): string {
  const name = (error as { name?: unknown } | null)?.name;
  return typeof name === 'string' && USER_DECLINED.has(name) ? '' : CAPTURE_FAILED_TEXT;
}

export class ScreenShare {
  constructor(private readonly deps: ScreenShareDeps) {}

  toggle(): Promise<void> {
    return this.deps.current() ? this.stop() : this.start();
  }

  async start(): Promise<void> {
    const { deps } = this;
    const channelId = deps.channelId();
    if (!channelId || deps.current()) return;
    deps.events.failed('');
    if (!deps.captureDisplay) return deps.events.failed(NO_DISPLAY_CAPTURE_TEXT);
    let capture: MediaStream;
    try {
      capture = await deps.captureDisplay({ video: true, audio: false });
    } catch (error) {
      if (deps.channelId() === channelId) deps.events.failed(captureErrorText(error));
      return;
    }
    const track = capture.getVideoTracks()[0];
    // Left (or moved to another channel) while the picker was open, or a second picker won:
    // the screen must not go on being captured with nobody seeing a stop button.
    if (deps.channelId() !== channelId || deps.current() || !track) return stopTracks(capture);
    deps.events.changed(capture);
    track.addEventListener('ended', () => {
      if (deps.current() === capture) void this.stop();
    });
    await deps.putOnPeers(track);
    await deps.trackPresence();
  }

  async stop(): Promise<void> {
    const { deps } = this;
    const capture = deps.current();
    deps.events.changed(null);
    await deps.putOnPeers(null);
    stopTracks(capture);
    await deps.trackPresence();
  }
}
