const NAME_SEPARATORS = /[\s._-]+/;

/** Two letters for an avatar without a picture: the first two of one word, else the first of two words. */
export function initialsOf(name: string | null | undefined): string {
  const pieces = (name ?? '').trim().split(NAME_SEPARATORS).filter((piece) => piece.length > 0);
  if (pieces.length === 0) return '?';
  // Whole code points, so an emoji is never cut in half.
  const [first = [], second] = pieces.map((piece) => Array.from(piece));
  if (second === undefined) return first.slice(0, 2).join('').toUpperCase();
  return (first[0]! + second[0]!).toUpperCase();
}
