// Sign-out in its order: the steps other subsystems registered (voice is left first), the Auth
// sign-out, then the clearing of the main screen's state. The session listener does the rest.

export type SignOutStep = () => unknown;

export interface SignOutAuth {
  /** Global sign-out at the Auth service. */
  signOut(): Promise<{ error: unknown }>;
  /** Forgets the stored session locally, without asking the service. */
  dropLocalSession(): Promise<void>;
}

const beforeSteps = new Set<SignOutStep>();
const clearSteps = new Set<SignOutStep>();

/** Runs (and is awaited) before the Auth sign-out, e.g. leaving voice. */
export function onBeforeSignOut(step: SignOutStep): () => void {
  beforeSteps.add(step);
  return () => beforeSteps.delete(step);
}

/** Runs after the Auth sign-out: clears state that belongs to the signed-in user. */
export function onSignOutClear(step: SignOutStep): () => void {
  clearSteps.add(step);
  return () => clearSteps.delete(step);
}

async function runAll(steps: Set<SignOutStep>): Promise<void> {
  for (const step of [...steps]) {
    try {
      await step();
    } catch {
      // One subsystem failing to let go must not keep the user signed in.
    }
  }
}

let running: Promise<void> | null = null;

export function signOutWith(auth: SignOutAuth): Promise<void> {
  // A second press while signing out joins the first run.
  running ??= (async () => {
    try {
      await runAll(beforeSteps);
      let failed: boolean;
      try {
        failed = (await auth.signOut()).error != null;
      } catch {
        failed = true;
      }
      if (failed) await auth.dropLocalSession().catch(() => {});
      await runAll(clearSteps);
    } finally {
      running = null;
    }
  })();
  return running;
}
