// Which live insert raises a desktop notification, and with what title and body.

export const EMPTY_ATTACHMENT_BODY = 'Novo anexo';

export interface NotifiableMessage {
  author_id: string;
  content: string | null;
  attachment_name: string | null;
}

export interface NotificationContext {
  me: string | null;
  permitted: boolean;
  windowFocused: boolean;
  displayNameOf: (authorId: string) => string;
}

export function notificationBody(message: Pick<NotifiableMessage, 'content' | 'attachment_name'>): string {
  const text = (message.content ?? '').trim();
  if (text) return text;
  return message.attachment_name ? `📎 ${message.attachment_name}` : EMPTY_ATTACHMENT_BODY;
}

export function notificationFor(
  message: NotifiableMessage,
  ctx: NotificationContext,
): { title: string; body: string } | null {
  if (ctx.me === null || message.author_id === ctx.me || !ctx.permitted || ctx.windowFocused) return null;
  return { title: ctx.displayNameOf(message.author_id), body: notificationBody(message) };
}
