// How an Auth error becomes the one line of the sign-in screen.

export type FormKind = 'code' | 'password';

export const RATE_LIMIT_TEXT = 'Muitos pedidos em pouco tempo — espera um pouco e tenta de novo.';
export const PASSWORD_FALLBACK_TEXT = 'Não conseguimos completar isso agora. Confira os dados e tente de novo.';
export const CODE_FALLBACK_TEXT = 'Não conseguimos enviar o código agora. Tente de novo em instantes.';

function realMessage(error: unknown): string | null {
  if (error === null || typeof error !== 'object') return null;
  const message = (error as { message?: unknown }).message;
  if (typeof message !== 'string') return null;
  const trimmed = message.trim();
  if (trimmed === '' || trimmed === '{}' || trimmed === '[object Object]') return null;
  return trimmed;
}

export function backendErrorText(error: unknown, form: FormKind): string {
  return errorTextOr(error, form === 'password' ? PASSWORD_FALLBACK_TEXT : CODE_FALLBACK_TEXT);
}

/** The same rule for any other form: the service's own message, else the form's fallback text. */
export function errorTextOr(error: unknown, fallback: string): string {
  const message = realMessage(error);
  if (message === null) return fallback;
  return /rate limit/i.test(message) ? RATE_LIMIT_TEXT : message;
}
