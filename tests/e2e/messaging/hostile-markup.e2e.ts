// Hostile message texts, rendered by the markup renderer and inserted as HTML in a real
// Chromium, must stay inert text or plain http(s) links.
import { beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { boundedLook, useBrowser } from '../harness';
import { renderMarkup } from '../../../ui/messaging/markup';

const browser = useBrowser();

const CORPUS = [
  '<script>window.__pwned = "script"</script>',
  '<img src=x onerror="window.__pwned=\'img\'">',
  '<svg onload=window.__pwned=1>',
  '"><img src=x onerror=window.__pwned=2>',
  "'><svg/onload=window.__pwned=3>",
  'javascript:window.__pwned=4',
  '[x](javascript:window.__pwned=5)',
  'http://x.io/"onmouseover="window.__pwned=6"',
  'https://x.io/\'onfocus=\'window.__pwned=7\' autofocus',
  'http://x.io/<img/src/onerror=window.__pwned=8>',
  '`<b onclick=window.__pwned=9>`',
  '**<iframe src=javascript:window.__pwned=10>**',
  '*<a href="javascript:window.__pwned=11">x</a>*',
  '&lt;script&gt;window.__pwned=12&lt;/script&gt;',
  '&#60;img src=x onerror=window.__pwned=13&#62;',
  '&amp;&#x3C;&#0; &unknown; &',
  'http://a.io/?q=<style>*{display:none}</style>',
  '<!-- comment --> <![CDATA[ x ]]> </p><p onclick=window.__pwned=14>',
  'data:text/html,<script>window.__pwned=15</script>',
  'https://x.io/`**a**`*b*http://y.io',
];

const ALLOWED_TAGS = new Set(['P', 'CODE', 'STRONG', 'EM', 'A']);

let page: Page;
const dialogs: string[] = [];

beforeAll(async () => {
  page = await browser().newPage();
  page.on('dialog', (d) => {
    dialogs.push(d.message());
    void d.dismiss();
  });
  await page.setContent('<!doctype html><main id="root"></main>');
});

it('renders every hostile text as inert text or http(s) links', async () => {
  const fragments = CORPUS.map(renderMarkup);
  await page.evaluate((html) => {
    const root = document.getElementById('root')!;
    for (const fragment of html) {
      const p = document.createElement('p');
      p.innerHTML = fragment; // what the message view's {@html} does
      root.append(p);
    }
  }, fragments);
  // Give load/error handlers of anything that slipped through a chance to run.
  await page.mouse.move(10, 10);
  await boundedLook('load and error handlers of hostile markup running', 300);

  const report = await page.evaluate(() => {
    const bad: string[] = [];
    for (const el of document.querySelectorAll('#root *')) {
      const attrs = [...el.attributes].map((a) => a.name).sort().join(',');
      if (el.tagName === 'A') {
        const href = el.getAttribute('href') ?? '';
        // Quotes and angle brackets may sit inside the value (escaped); they must not end it.
        if (attrs !== 'href,rel,target' || !/^https?:\/\/\S+$/.test(href)) bad.push(el.outerHTML);
        if (el.getAttribute('target') !== '_blank' || el.getAttribute('rel') !== 'noopener noreferrer') bad.push(el.outerHTML);
        if (el.textContent !== href) bad.push(`text/href mismatch: ${el.outerHTML}`);
      } else if (attrs !== '') {
        bad.push(el.outerHTML);
      }
    }
    return {
      bad,
      tags: [...new Set([...document.querySelectorAll('#root *')].map((e) => e.tagName))],
      pwned: (window as unknown as { __pwned?: unknown }).__pwned ?? null,
      paragraphs: document.querySelectorAll('#root > p').length,
    };
  });

  expect(report.pwned).toBe(null);
  expect(dialogs).toEqual([]);
  expect(report.bad).toEqual([]);
  expect(report.tags.filter((t) => !ALLOWED_TAGS.has(t))).toEqual([]);
  // No fragment closed its own paragraph or opened a new one.
  expect(report.paragraphs).toBe(CORPUS.length);
});

it('shows typed markup characters literally', async () => {
  const text = await page.evaluate((html) => {
    const p = document.createElement('p');
    p.innerHTML = html;
    return p.textContent;
  }, renderMarkup('a < b && c > "d" <script>x</script>'));
  expect(text).toBe('a < b && c > "d" <script>x</script>');
});
