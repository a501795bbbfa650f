/** The six colours offered for communities and tags, in the order the swatches show them. */
export const palette = ['#8B5CF6', '#22D3EE', '#F59E0B', '#F472B6', '#34D399', '#EF4444'] as const;

export type PaletteColor = (typeof palette)[number];

/** New communities and new tags start with the first colour. */
export const DEFAULT_COLOR: PaletteColor = palette[0];

/** A stable palette colour for anything without a chosen one (avatars, communities). */
export function colorFromId(id: string): string {
  let h = 7;
  for (let i = 0; i < id.length; i++) h = (h * 31 + id.charCodeAt(i)) % 997;
  return palette[h % palette.length]!;
}
