// Client-only pages: the shells are prerendered empty and the router draws everything.
export const ssr = false;
export const prerender = true;
export const trailingSlash = 'always';
