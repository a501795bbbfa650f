// The "Sora" font links of both page shells. Offline the link simply fails and the system
// fonts of the font stack take over (display=swap keeps text visible meanwhile).
const SORA_FAMILY = 'family=Sora:wght@400;500;600;700;800&display=swap';

function escapeAttribute(value: string): string {
  return value.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

export function webFontLinks(host: string): string {
  const base = host.replace(/\/+$/, '');
  if (!/^https?:\/\//.test(base)) return '';
  const origin = escapeAttribute(new URL(base).origin);
  const sheet = escapeAttribute(`${base}/css2?${SORA_FAMILY}`);
  return [
    `<link rel="preconnect" href="${origin}" crossorigin />`,
    `<link rel="dns-prefetch" href="${origin}" />`,
    // Not render-blocking: offline, a blocking sheet would hold the first paint until it fails.
    `<link rel="stylesheet" href="${sheet}" media="print" onload="this.media='all'" />`,
  ].join('\n    ');
}

/** The main shell names "/favicon.png"; a shell in a folder refers to it relative to that folder. */
export function faviconHref(pathname: string): string {
  const depth = pathname.split('/').filter((part) => part !== '').length;
  return depth === 0 ? '/favicon.png' : `${'../'.repeat(depth)}favicon.png`;
}
