// Start of the main page: read the stored session, then follow every session change.
import type { Session } from '@supabase/supabase-js';
import { backend } from '$lib/backend/client';
import { sessionRenewals } from '$lib/backend/session-renewal';
import { bootstrapProfile } from './profile-bootstrap';
import { backendProfileStore } from './profile-store';
import { profileUi } from './profile-ui.svelte';
import { account } from './session.svelte';

async function runProfileBootstrap(session: Session): Promise<void> {
  const userId = session.user.id;
  const outcome = await bootstrapProfile(backendProfileStore, session.user);
  // A late result for a user who is no longer signed in must not touch the current one.
  if (outcome.kind === 'kept' || account.userId !== userId) return;
  account.displayName = outcome.displayName;
  account.avatarUrl = outcome.avatarUrl;
  account.statusText = outcome.statusText;
  if (outcome.askForName) profileUi.openNamePrompt(outcome.displayName);
}

function follow(session: Session | null): void {
  const previous = account.session;
  account.session = session;
  // A new token for the same user: the feeds open their channels afresh on it.
  if (previous && session && previous.user.id === session.user.id && previous.access_token !== session.access_token) {
    sessionRenewals.emit('renewed', undefined);
  }
  if (session) void runProfileBootstrap(session).catch(() => {});
}

/** Starts following the session; returns the teardown that removes the listener. */
export function startSession(): () => void {
  void backend.auth.getSession().then(({ data }) => follow(data.session));
  const { data } = backend.auth.onAuthStateChange((_event, session) => {
    // The Auth client holds a lock while it calls listeners; backend calls from inside
    // the callback would wait on that lock, so the session is taken up on the next turn.
    setTimeout(() => follow(session), 0);
  });
  return () => data.subscription.unsubscribe();
}
