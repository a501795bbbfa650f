// One message view, written once: the channel view and the direct-message view are two
// instances over their own backend (table, channel prefix, upload folder).
import { ComposerState } from './composer-state.svelte';
import { MessageActions } from './message-actions.svelte';
import { MessageFeed, type FeedHooks } from './message-feed.svelte';
import type { MessageBackend } from './message-backend';

export class MessageView {
  readonly feed: MessageFeed;
  readonly composer: ComposerState;
  readonly actions: MessageActions;

  constructor(backend: MessageBackend, hooks: FeedHooks) {
    this.actions = new MessageActions(backend);
    this.feed = new MessageFeed(backend, {
      ...hooks,
      onOpening: () => {
        this.actions.reset();
        hooks.onOpening?.();
      },
    });
    this.composer = new ComposerState(backend, hooks.me, () => this.feed.channelId);
  }

  /** Page teardown or sign-out. */
  destroy(): void {
    this.feed.destroy();
    this.composer.discard();
  }
}
