// What the accounts subsystem tells the others, without them reaching into its state.
import { Emitter } from '$lib/shared/emitter';

export interface AccountEvents {
  /** The own name or picture changed (the member list mirrors it at once). */
  'own-profile-changed': { userId: string; username?: string; avatarUrl?: string };
  /** The settings dialog opened (audio devices are listed again). */
  'settings-opened': undefined;
}

export const accountEvents = new Emitter<AccountEvents>();
