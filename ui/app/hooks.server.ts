// Runs only while the page shells are prerendered at build time.
import type { Handle } from '@sveltejs/kit';
import { settings } from '$lib/backend/settings';
import { faviconHref, webFontLinks } from '$lib/shell/shell-head';

const fontLinks = webFontLinks(settings.webFontHost);

export const handle: Handle = ({ event, resolve }) =>
  resolve(event, {
    transformPageChunk: ({ html }) =>
      html.replace('%kivoro.webfont%', fontLinks).replace('%kivoro.favicon%', faviconHref(event.url.pathname)),
  });
