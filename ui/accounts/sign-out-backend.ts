// Sign-out through the backend client.
import { backend } from '$lib/backend/client';
import { signOutWith } from './sign-out';

interface LocalSessionRemoval {
  _removeSession?: () => Promise<void>;
}

export function signOut(): Promise<void> {
  return signOutWith({
    signOut: () => backend.auth.signOut({ scope: 'global' }),
    // The Auth client keeps the stored session when the request fails; its own removal drops
    // it from storage and memory and tells the session listener.
    dropLocalSession: async () => {
      const auth = backend.auth as unknown as LocalSessionRemoval;
      if (typeof auth._removeSession === 'function') await auth._removeSession();
    },
  });
}
