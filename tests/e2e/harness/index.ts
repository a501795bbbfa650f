// Everything an end-to-end spec needs, in one import.
export { inject } from 'vitest';
export { expectAccessible } from './accessibility';
export { keepScreenshot } from './artifacts';
export { launchBrowser, newPage } from './browser';
export { LocalBackend } from '../../lib/local-backend.mjs';
export { useBrowser } from './use-browser';
export type { E2eEnvironment } from './global-setup';
export { countMessages, waitForCode } from '../../lib/mailbox.mjs';
export { boundedLook } from '../../lib/waits.mjs';
export { enterCodeThroughScreen, requestCodeThroughScreen, signUpThroughScreen } from './sign-in-screen';
export {
  createUser,
  createUsers,
  nodeClient,
  openSignedIn,
  openSignedInPages,
  sessionStorageKey,
  TEST_PASSWORD,
  uniqueEmail,
  type TestUser,
} from './users';
