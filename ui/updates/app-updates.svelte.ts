// The main page's side of self-updates: the version text, the check, the offer the banner shows and the
// install. The host does the network, signature and installer work.
import { hostCall, hostInvoke } from '../host/host';
import type { UpdateInfo } from '../host/bridge-types';

export const CHECK_FAILED_TEXT = 'Não deu pra verificar agora.';
export const INSTALL_FAILED_TEXT = 'A atualização falhou. Tente de novo.';

/** The host operations this flow needs; each rejects on failure. */
export interface UpdaterHost {
  version(): Promise<string | undefined>;
  check(): Promise<UpdateInfo | null>;
  downloadAndInstall(): Promise<void>;
  restart(): Promise<void>;
}

const bridgeUpdater: UpdaterHost = {
  version: () => hostCall('app.version'),
  check: () => hostInvoke('updater.check'),
  downloadAndInstall: () => hostInvoke('updater.downloadAndInstall'),
  restart: () => hostInvoke('process.restart'),
};

// The host rejects with plain text, which gets the fixed text; a script error (outside the host) shows its own.
function failureText(reason: unknown, fixed: string): string {
  return reason instanceof Error && reason.message ? reason.message : fixed;
}

export class AppUpdates {
  available = $state<UpdateInfo | null>(null);
  checking = $state(false);
  installing = $state(false);
  errorText = $state('');
  appVersion = $state('');

  constructor(private readonly host: UpdaterHost = bridgeUpdater) {}

  /** Page start: the version when the host answers, and a check nobody waits for. */
  start(): void {
    void this.host.version().then(
      (version) => {
        if (version) this.appVersion = version;
      },
      () => {},
    );
    void this.check();
  }

  async check(): Promise<void> {
    if (this.checking) return;
    this.checking = true;
    this.errorText = '';
    try {
      this.available = (await this.host.check()) ?? null;
    } catch (reason) {
      this.errorText = failureText(reason, CHECK_FAILED_TEXT);
    } finally {
      this.checking = false;
    }
  }

  async install(): Promise<void> {
    if (!this.available || this.installing) return;
    this.installing = true;
    this.errorText = '';
    try {
      // Where the installer takes over, the host ends the process before either call returns.
      await this.host.downloadAndInstall();
      await this.host.restart();
    } catch (reason) {
      this.errorText = failureText(reason, INSTALL_FAILED_TEXT);
      this.installing = false;
    }
  }

  /** "Ignorar por agora": hidden until a later check finds the update again. */
  dismiss(): void {
    this.available = null;
  }
}

export const appUpdates = new AppUpdates();
