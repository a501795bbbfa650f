/** Normal-size text needs this contrast against its background to stay legible. */
export const MIN_TEXT_CONTRAST = 4.5;

/** The darkest surface tag and role texts sit on (sidebar, dialogs and fields are all close to it). */
const DARK_SURFACE = '#1b1b22';

type Rgb = [number, number, number];

function parseHex(hex: string): Rgb | null {
  const match = /^#([0-9a-f]{6})$/i.exec(hex.trim());
  if (!match) return null;
  const value = parseInt(match[1]!, 16);
  return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
}

function luminance([r, g, b]: Rgb): number {
  const channel = (c: number) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

export function contrastRatio(a: string, b: string): number {
  const [la, lb] = [parseHex(a), parseHex(b)].map((rgb) => (rgb ? luminance(rgb) : 0)) as [number, number];
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

const toHex = (rgb: Rgb) => '#' + rgb.map((c) => Math.round(c).toString(16).padStart(2, '0')).join('').toUpperCase();

/** Tag colours are the owners' choice: a cache starts over rather than grow without end. */
const COLOR_CACHE_LIMIT = 256;

/** `work` remembered per colour: every pill, role and avatar of a large community asks again for the same few. */
function perColor(work: (color: string) => string): (color: string) => string {
  const known = new Map<string, string>();
  return (color) => {
    let result = known.get(color);
    if (result === undefined) {
      if (known.size >= COLOR_CACHE_LIMIT) known.clear();
      known.set(color, (result = work(color)));
    }
    return result;
  };
}

/**
 * The colour itself when it reads well on the dark surfaces, else the same hue lightened just
 * enough (some palette colours are too dark for small text). Unknown values pass through.
 */
export const readableOnDark = perColor((color) => {
  const rgb = parseHex(color);
  if (!rgb) return color;
  for (let mix = 0; mix <= 1; mix += 0.05) {
    const candidate = toHex(rgb.map((c) => c + (255 - c) * mix) as Rgb);
    if (contrastRatio(candidate, DARK_SURFACE) >= MIN_TEXT_CONTRAST) return mix === 0 ? color : candidate;
  }
  return '#FFFFFF';
});

/** White initials where they read on the colour, else near-black (the palette has light colours). */
export const textOn = perColor((background) => (contrastRatio('#FFFFFF', background) >= MIN_TEXT_CONTRAST ? '#FFFFFF' : '#0B0B0F'));
