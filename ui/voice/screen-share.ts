// Sharing the own screen in a voice channel. Every connection already has a video sender, so a
// share only puts the capture's track on those senders (or takes it off): no renegotiation.
import type { PeerRecord } from './peer-mesh';
import type { VoiceState } from './voice-state.svelte';

export const NO_DISPLAY_CAPTURE_TEXT = 'Este ambiente não permite capturar a tela.';
export const CAPTURE_FAILED_TEXT = 'Não conseguimos capturar a tela. Tente de novo.';

/** The user closing or cancelling the picker is a choice, not a failure. */
const USER_DECLINED = new Set(['NotAllowedError', 'AbortError']);

export type CaptureDisplay = (options: { video: true; audio: false }) => Promise<MediaStream>;

export interface ScreenShareDeps {
  state: VoiceState;
  captureDisplay: CaptureDisplay | null;
  peers(): Iterable<PeerRecord>;
  trackPresence(): Promise<void>;
}

export function captureErrorText(error: unknown): string {
  const name = (error as { name?: unknown } | null)?.name;
  return typeof name === 'string' && USER_DECLINED.has(name) ? '' : CAPTURE_FAILED_TEXT;
}

export class ScreenShare {
  constructor(private readonly deps: ScreenShareDeps) {}

  toggle(): Promise<void> {
    return this.deps.state.sharing ? this.stop() : this.start();
  }

  async start(): Promise<void> {
    const { state, captureDisplay } = this.deps;
    const channelId = state.channelId;
    if (!channelId || state.sharing) return;
    state.shareError = '';
    if (!captureDisplay) {
      state.shareError = NO_DISPLAY_CAPTURE_TEXT;
      return;
    }
    let capture: MediaStream;
    try {
      capture = await captureDisplay({ video: true, audio: false });
    } catch (error) {
      state.shareError = captureErrorText(error);
      return;
    }
    const track = capture.getVideoTracks()[0];
    // Left (or moved to another channel) while the picker was open, or a second picker won:
    // the screen must not go on being captured with nobody seeing a stop button.
    if (state.channelId !== channelId || state.sharing || !track) {
      for (const t of capture.getTracks()) t.stop();
      return;
    }
    state.localScreen = capture;
    state.sharing = true;
    track.addEventListener('ended', () => {
      if (state.localScreen === capture) void this.stop();
    });
    await Promise.all([...this.deps.peers()].map((peer) => peer.shareSender?.replaceTrack(track).catch(() => {})));
    await this.deps.trackPresence();
  }

  async stop(): Promise<void> {
    const { state } = this.deps;
    const capture = state.localScreen;
    state.localScreen = null;
    state.sharing = false;
    await Promise.all([...this.deps.peers()].map((peer) => peer.shareSender?.replaceTrack(null).catch(() => {})));
    for (const t of capture?.getTracks() ?? []) t.stop();
    await this.deps.trackPresence();
  }
}
