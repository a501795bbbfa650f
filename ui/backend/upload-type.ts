// The content type an upload is stored (and later served) with. Objects are public and served
// from the backend's own origin, so nothing a browser would run there may keep its type.

export const NEUTRAL_TYPE = 'application/octet-stream';

const ACTIVE_TYPES = new Set([
  'text/html',
  'application/xhtml+xml',
  'image/svg+xml',
  'text/xml',
  'application/xml',
  'text/xsl',
  'application/xslt+xml',
  'text/javascript',
  'application/javascript',
  'application/x-javascript',
  'text/ecmascript',
  'application/ecmascript',
  'application/wasm',
]);

// A misreported type must not slip an active file through: its name counts too.
const ACTIVE_EXTENSIONS = /\.(html?|xht(ml)?|svgz?|xml|xsl|xslt|m?js|cjs|wasm)$/i;

const MEDIA_TYPE = /^[a-z0-9][a-z0-9!#$&^_.+-]*\/[a-z0-9][a-z0-9!#$&^_.+-]*$/;

/** The file's own type when it is inert, else a neutral one. */
export function uploadContentType(file: Pick<File, 'name' | 'type'>): string {
  const type = file.type.split(';')[0]!.trim().toLowerCase();
  if (!MEDIA_TYPE.test(type) || ACTIVE_TYPES.has(type) || type.endsWith('+xml') || ACTIVE_EXTENSIONS.test(file.name)) {
    return NEUTRAL_TYPE;
  }
  return type;
}
