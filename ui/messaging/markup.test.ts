import { describe, expect, it } from 'vitest';
import { renderMarkup } from './markup';

const link = (url: string) => `<a href="${url}" target="_blank" rel="noopener noreferrer">${url}</a>`;

describe('renderMarkup', () => {
  it.each([
    ['escapes < & > and quotes, creating no element', 'a < b && c > "d"', 'a &lt; b &amp;&amp; c &gt; &quot;d&quot;'],
    ['escapes & before the others (no double escaping of our own entities)', '&lt;', '&amp;lt;'],
    ['inline code', 'use `npm ci` now', 'use <code>npm ci</code> now'],
    ['strong inside code: markers are not protected by code', '`**x**`', '<code><strong>x</strong></code>'],
    ['strong then emphasis', '**bold** and *it*', '<strong>bold</strong> and <em>it</em>'],
    ['a lone asterisk stays', '2 * 3', '2 * 3'],
    ['an unclosed backtick stays', 'a `b', 'a `b'],
    ['markers do not cross a line break', '*a\nb*', '*a\nb*'],
    ['link keeps a final full stop', 'see https://x.io/a.', `see ${link('https://x.io/a.')}`],
    ['link keeps a closing parenthesis', '(http://x.io/a)', `(${link('http://x.io/a)')}`],
    ['a quote inside a link run is escaped in href', 'http://x.io/"onmouseover="alert(1)', link('http://x.io/&quot;onmouseover=&quot;alert(1)')],
    ['a no-break space ends a link', 'http://x.io\u00a0fim', `${link('http://x.io')}\u00a0fim`],
    ['a link after an emphasis marker', '*http://x.io*', `<em>${link('http://x.io')}</em>`],
    ['javascript: is never a link', 'javascript:alert(1)', 'javascript:alert(1)'],
    ['line breaks are kept', 'a\nb', 'a\nb'],
  ])('%s', (_name, input, expected) => {
    expect(renderMarkup(input)).toBe(expected);
  });
});
