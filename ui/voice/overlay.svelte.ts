// Keeps the overlay window and its record in step with the voice session while the main screen lives.
import { OverlayLink, type OverlayLinkDeps } from './overlay-link';

/** Starts the listeners and the two rules (they also run once now, closing any window left from an earlier load). */
export function startOverlayLink(deps: OverlayLinkDeps): () => void {
  const link = new OverlayLink(deps);
  void link.start();
  const stopRules = $effect.root(() => {
    $effect(() => void link.applyWindowRule());
    $effect(() => void link.applyRecordRule(deps.record()));
  });
  return () => {
    stopRules();
    void link.stop();
  };
}
