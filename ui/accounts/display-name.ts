/** Own display name, else the e-mail's local part, else "você". */
export function deriveMyDisplayName(displayName: string | null | undefined, email: string | null | undefined): string {
  if (displayName) return displayName;
  const local = (email ?? '').split('@')[0];
  return local || 'você';
}
