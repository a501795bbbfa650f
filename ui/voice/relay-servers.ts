// The ICE server list every new connection uses: a public STUN entry until the relay provider's
// short-lived TURN credentials arrive, then those for 20 minutes.

export const RELAY_CACHE_MS = 20 * 60 * 1000;

export type Fetcher = (url: string) => Promise<{ ok: boolean; json(): Promise<unknown> }>;

export interface RelaySettings {
  /** Host (and port) of the relay provider. */
  relayHost: string;
  relayApiKey: string;
  stunHost: string;
}

/** "https://" for a provider; plain http only for a provider on loopback (the local backend). */
export function credentialUrl(relay: Pick<RelaySettings, 'relayHost' | 'relayApiKey'>): string {
  const loopback = /^(127\.\d+\.\d+\.\d+|localhost|\[::1\])(:\d+)?$/.test(relay.relayHost);
  const scheme = loopback ? 'http' : 'https';
  return `${scheme}://${relay.relayHost}/api/v1/turn/credentials?apiKey=${encodeURIComponent(relay.relayApiKey)}`;
}

export class RelayServers {
  readonly defaultList: RTCIceServer[];
  private list: RTCIceServer[];
  private fetchedAt = 0;

  constructor(
    private readonly settings: RelaySettings,
    private readonly fetcher: Fetcher,
    private readonly now: () => number = Date.now,
  ) {
    this.defaultList = [{ urls: `stun:${settings.stunHost}` }];
    this.list = this.defaultList;
  }

  get current(): RTCIceServer[] {
    return this.list;
  }

  /** Never fails outwardly; a bad answer keeps the list as it was. */
  async refresh(): Promise<void> {
    if (this.list !== this.defaultList && this.now() - this.fetchedAt < RELAY_CACHE_MS) return;
    try {
      const response = await this.fetcher(credentialUrl(this.settings));
      if (!response.ok) return;
      const body = await response.json();
      if (!Array.isArray(body) || body.length === 0) return;
      this.list = body as RTCIceServer[];
      this.fetchedAt = this.now();
    } catch {
      // Relay problems are silent: connections fall back to what the list holds.
    }
  }
}
