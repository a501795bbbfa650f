// Inline markup of message text. The steps run in a fixed order on the output
// of the previous one; escaping comes first so no user text can form a tag or
// leave an attribute.

const ESCAPES: ReadonlyArray<readonly [RegExp, string]> = [
  [/&/g, '&amp;'],
  [/</g, '&lt;'],
  [/>/g, '&gt;'],
  [/"/g, '&quot;'],
];

const INLINE_CODE = /`([^`\r\n]+)`/g;
const STRONG = /\*\*([^*\r\n]+)\*\*/g;
const EMPHASIS = /\*([^*\r\n]+)\*/g;
// Stops at any Unicode white space (\s covers no-break space and line breaks)
// or at '<', which after escaping can only be the start of a tag we produced.
const LINK = /https?:\/\/[^\s<]+/g;

export function escapeHtml(text: string): string {
  return ESCAPES.reduce((out, [pattern, entity]) => out.replace(pattern, entity), text);
}

export function renderMarkup(text: string): string {
  return escapeHtml(text)
    .replace(INLINE_CODE, '<code>$1</code>')
    .replace(STRONG, '<strong>$1</strong>')
    .replace(EMPHASIS, '<em>$1</em>')
    .replace(LINK, (run) => `<a href="${run}" target="_blank" rel="noopener noreferrer">${run}</a>`);
}
