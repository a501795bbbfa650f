// The signed-in session and the own profile values, read everywhere as the user's identity.
import type { Session } from '@supabase/supabase-js';
import { deriveMyDisplayName } from './display-name';

export class AccountState {
  /** The Auth session, or null while signed out (and until the stored one has been read). */
  session = $state<Session | null>(null);
  /** Own profile values, set by the profile bootstrap; not cleared at sign-out. */
  displayName = $state<string | null>(null);
  avatarUrl = $state<string | null>(null);
  statusText = $state<string | null>(null);

  userId = $derived(this.session?.user.id ?? null);
  email = $derived(this.session?.user.email ?? null);
  signedIn = $derived(this.session !== null);

  /** The own display name, else the e-mail's local part, else "você". */
  myDisplayName = $derived(deriveMyDisplayName(this.displayName, this.email));
}


export const account = new AccountState();
