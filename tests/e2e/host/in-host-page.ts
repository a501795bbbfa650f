// Drives a page inside the real host over the DevTools Protocol: elements are found by role and
// accessible name in the page, and pressed and typed into with real input events.
import { waitFor, type PageSession } from '../../host/harness/host-harness.mjs';
import { AXE_SCAN_EXPRESSION, failOnBlocking, type AxeViolation } from '../harness/accessibility';

type Role = 'button' | 'textbox' | 'heading' | 'dialog';

// Runs in the page: the element with this role whose label, aria-label, title or text is `name`.
const FIND = `(role, name) => {
  const selectors = { button: 'button', textbox: 'input:not([type=file]):not([type=hidden]), textarea', heading: 'h1,h2,h3', dialog: '[role=dialog]' };
  // Text of the element without what is hidden from assistive technology (icons, initials).
  const text = (node) => node.nodeType === 3 ? node.textContent : node.nodeType === 1 && node.getAttribute('aria-hidden') === 'true' ? '' : [...node.childNodes].map(text).join('');
  const nameOf = (el) => {
    const labelled = el.getAttribute('aria-labelledby');
    if (labelled) return document.getElementById(labelled)?.textContent?.trim() ?? '';
    return (el.getAttribute('aria-label') || el.closest('label')?.querySelector('span')?.textContent || text(el) || '').trim();
  };
  return [...document.querySelectorAll(selectors[role])].find((el) => nameOf(el) === name && el.getClientRects().length > 0) ?? null;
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
      const r = (${FIND})(${JSON.stringify(role)}, ${JSON.stringify(name)}).getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2];
    })()`);
    await this.page.click(x, y);
  }

  /** The axe-core scan of the current screen, in the host's own engine. */
  async expectAccessible(screen: string): Promise<void> {
    failOnBlocking(await this.evaluate<AxeViolation[]>(AXE_SCAN_EXPRESSION), screen);
  }

  async type(name: string, text: string): Promise<void> {
    await this.press('textbox', name);
    await this.page.client.Input.insertText({ text });
  }
}
