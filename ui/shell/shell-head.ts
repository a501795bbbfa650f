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
  // A script string: JSON quoting, and no "</" that could end the script element.
  const sheet = JSON.stringify(`${base}/css2?${SORA_FAMILY}`).replace(/<\//g, '<\\/');
  return [
    `<link rel="preconnect" href="${origin}" crossorigin />`,
    // Added only after "load": offline, the host's engine takes hundreds of milliseconds to give up
    // on the font host, and a sheet in the document (even a non-blocking one) holds "load" that long.
    `<script>addEventListener('load',function(){var l=document.createElement('link');l.rel='stylesheet';l.href=${sheet};document.head.appendChild(l)})</script>`,
  ].join('\n    ');
}

/** The main shell names "/favicon.png"; a shell in a folder refers to it relative to that folder. */
export function faviconHref(pathname: string): string {
  const depth = pathname.split('/').filter((part) => part !== '').length;
  return depth === 0 ? '/favicon.png' : `${'../'.repeat(depth)}favicon.png`;
}
