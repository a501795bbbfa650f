export const INVALID_INVITE = 'Convite inválido.';
export const REDEEM_FALLBACK = 'Convite inválido. Confira o link e tente de novo.';

export type InviteCodeResult = { code: string } | { error: string };

/** A pasted link redeems only what follows its last "/"; a bare code passes unchanged. */
export function inviteCodeFromText(text: string): InviteCodeResult {
  let code = text.trim();
  const slash = code.lastIndexOf('/');
  if (slash >= 0) code = code.slice(slash + 1).trim();
  return code ? { code } : { error: INVALID_INVITE };
}

export function inviteLinkOf(prefix: string, code: string | null | undefined): string {
  return code ? `${prefix}/convite/${code}` : '';
}
