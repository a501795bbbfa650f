// The page of a window that comes and goes (the overlay): one DevTools client per page, reused while
// that page lives and closed when it is gone, since a client left open for every look slows the
// engine's DevTools until attaching fails.
import type { HostSession, PageSession } from '../../harness/host-harness.mjs';

export class WindowPage {
  private page: PageSession | undefined;

  constructor(
    private readonly host: HostSession,
    private readonly label: string,
  ) {}

  /** The window's current page, or undefined while there is none. */
  async current(): Promise<PageSession | undefined> {
    if (this.page && (await this.host.targets()).some((t: { id: string }) => t.id === this.page!.target.id)) return this.page;
    await this.page?.close().catch(() => {});
    this.page = await this.host.page(this.label, { timeout: 10_000 }).catch(() => undefined);
    return this.page;
  }

  async close(): Promise<void> {
    await this.page?.close().catch(() => {});
    this.page = undefined;
  }
}
