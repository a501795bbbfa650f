// One-time codes from the local backend's mailbox folder (one message per file). A message belongs to the
// address in its To header; its code is the first six-digit number in the body's visible text, wherever the
// template puts it.
import { readdir, readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';

const CODE = /(?<!\d)(\d{6})(?!\d)/;

async function messagesFor(mailboxDir, email) {
  const names = await readdir(mailboxDir).catch(() => []);
  const wanted = email.toLowerCase();
  const found = [];
  for (const name of names) {
    const path = join(mailboxDir, name);
    const [text, info] = await Promise.all([readFile(path, 'utf8').catch(() => ''), stat(path).catch(() => null)]);
    if (info && recipientOf(text) === wanted) found.push({ mtime: info.mtimeMs, name, text });
  }
  return found.sort((a, b) => a.mtime - b.mtime || a.name.localeCompare(b.name, 'en', { numeric: true }));
}

function splitMessage(text) {
  const end = text.search(/\r?\n\r?\n/);
  return end < 0 ? { headers: text, body: '' } : { headers: text.slice(0, end), body: text.slice(end).trimStart() };
}

function header(headers, name) {
  const unfolded = headers.replace(/\r?\n[ \t]+/g, ' ');
  return unfolded.match(new RegExp(`^${name}:[ \\t]*(.*)$`, 'im'))?.[1].trim() ?? '';
}

function recipientOf(text) {
  const to = header(splitMessage(text).headers, 'To');
  return (to.match(/<([^<>]+)>/)?.[1] ?? to).trim().toLowerCase();
}

/** The body as text: quoted-printable and base64 bodies decoded. */
function bodyOf(text) {
  const { headers, body } = splitMessage(text);
  const encoding = header(headers, 'Content-Transfer-Encoding').toLowerCase();
  if (encoding === 'base64') return Buffer.from(body.replace(/\s+/g, ''), 'base64').toString('utf8');
  if (encoding === 'quoted-printable') {
    const bytes = body.replace(/=\r?\n/g, '').replace(/=([0-9A-F]{2})/gi, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
    return Buffer.from(bytes, 'latin1').toString('utf8');
  }
  return body;
}

/** The text a reader sees: markup, styles and the head left out, so a colour like #123456 is never taken for a code. */
function visibleText(body) {
  return body.replace(/<(head|style|script)\b[\s\S]*?<\/\1>/gi, ' ').replace(/<[^>]*>/g, ' ');
}

/** The code in a message; digits of the address itself (joao.123456@…) never count. */
export function codeIn(text, email) {
  const body = visibleText(bodyOf(text)).split(new RegExp(email.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'gi')).join(' ');
  return CODE.exec(body)?.[1];
}

/** Number of messages the mailbox holds for the address. */
export async function countMessages(mailboxDir, email) {
  return (await messagesFor(mailboxDir, email)).length;
}

/**
 * Waits for message number `after + 1` (or later) for the address and returns the code in the newest one. Pass the
 * count from before the request (countMessages) so that an older code is never taken.
 */
export async function waitForCode(mailboxDir, email, after = 0, timeoutMs = 15_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const messages = await messagesFor(mailboxDir, email);
    const newest = messages.length > after ? messages[messages.length - 1] : undefined;
    const code = newest && codeIn(newest.text, email);
    if (code) return code;
    if (Date.now() > deadline) throw new Error(`no code mailed to ${email} within ${timeoutMs} ms`);
    // the mailbox is a folder: poll it until the message is there
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
