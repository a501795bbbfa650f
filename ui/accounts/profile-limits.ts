// The limits of the own name and status phrase.

export const NAME_MAX_LENGTH = 40;
export const STATUS_MAX_LENGTH = 80;

/** The name to store, or null when nothing is left after trimming. */
export function nameToStore(typed: string): string | null {
  const trimmed = typed.trim();
  return trimmed === '' ? null : trimmed;
}

/** Trimmed, cut to 80 characters; an empty phrase is stored as null, never as "". */
export function statusToStore(typed: string): string | null {
  const cut = Array.from(typed.trim()).slice(0, STATUS_MAX_LENGTH).join('');
  return cut === '' ? null : cut;
}
