// Drives a page inside the real host over the DevTools Protocol: elements are found by role and
// accessible name in the page, and pressed and typed into with real input events.
import { waitFor, type PageSession } from '../../harness/host-harness.mjs';
import { AXE_SCAN_EXPRESSION, failOnBlocking, type AxeViolation } from '../../../e2e/harness/accessibility';

type Role = 'button' | 'textbox' | 'heading' | 'dialog' | 'link';

// Runs in the page: the element with this role whose label, aria-label, text, image text or title is `name`.
const FIND = `(role, name) => {
  const selectors = {
    button: 'button', textbox: 'input:not([type=file]):not([type=hidden]), textarea', heading: 'h1,h2,h3', dialog: '[role=dialog]',
    link: 'a[href]',
  };
  const nameOf = (el) => {
    const labelled = el.getAttribute('aria-labelledby');
    if (labelled) return document.getElementById(labelled)?.textContent?.trim() ?? '';
    const text = el.getAttribute('aria-label') || el.closest('label')?.querySelector('span')?.textContent || el.textContent || '';
    return text.replace(/\\s+/g, ' ').trim();
  };
  // Links and buttons that hold only a picture are named by its text, or by their title.
  const named = (el) => [nameOf(el), el.querySelector('img')?.alt, el.getAttribute('title')].includes(name);
  return [...document.querySelectorAll(selectors[role])].find((el) => named(el) && el.getClientRects().length > 0) ?? null;
}`;

export class InHostPage {
  constructor(private readonly page: PageSession) {}

  evaluate<T>(expression: string): Promise<T> {
    return this.page.evaluate(expression) as Promise<T>;
  }

  async exists(role: Role, name: string): Promise<boolean> {
    return this.evaluate<boolean>(`(${FIND})(${JSON.stringify(role)}, ${JSON.stringify(name)}) !== null`);
  }

  async waitFor(role: Role, name: string, timeout = 15_000): Promise<void> {
    await waitFor(`${role} "${name}"`, () => this.exists(role, name), { timeout, interval: 100 });
  }

  async press(role: Role, name: string): Promise<void> {
    await this.waitFor(role, name);
    const [x, y] = await this.evaluate<[number, number]>(`(() => {
      const el = (${FIND})(${JSON.stringify(role)}, ${JSON.stringify(name)});
      // A row low in a scrolling dialog is pressed where the user would see it.
      el.scrollIntoView({ block: 'nearest' });
      const r = el.getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2];
    })()`);
    await this.page.click(x, y);
  }

  /** The axe-core scan of the current screen, in the host's own engine. */
  async expectAccessible(screen: string): Promise<void> {
    failOnBlocking(await this.evaluate<AxeViolation[]>(AXE_SCAN_EXPRESSION), screen);
  }

  /** A key press (keyDown and keyUp) with the DOM key name, such as 'Escape', to whatever has the focus. */
  async key(key: string, keyCode: number): Promise<void> {
    for (const type of ['keyDown', 'keyUp'] as const) {
      await this.page.client.Input.dispatchKeyEvent({ type, key, code: key, windowsVirtualKeyCode: keyCode });
    }
  }

  async type(name: string, text: string): Promise<void> {
    await this.press('textbox', name);
    await this.page.client.Input.insertText({ text });
  }
}
