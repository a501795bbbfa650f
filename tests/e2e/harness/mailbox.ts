// Reads one-time codes from the local backend's mailbox folder (one file per message).
import { readdir, readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';

const CODE = /(?<![\d])(\d{6,10})(?![\d])/;

async function messagesFor(mailboxDir: string, email: string): Promise<{ mtime: number; name: string; text: string }[]> {
  const names = await readdir(mailboxDir).catch(() => [] as string[]);
  const wanted = email.toLowerCase();
  const found = [];
  for (const name of names) {
    const path = join(mailboxDir, name);
    const [text, info] = await Promise.all([readFile(path, 'utf8').catch(() => ''), stat(path).catch(() => null)]);
    if (info && text.toLowerCase().includes(wanted)) found.push({ mtime: info.mtimeMs, name, text });
  }
  return found.sort((a, b) => a.mtime - b.mtime || a.name.localeCompare(b.name));
}

/** The code in a message: digits of the address itself (joao.1234@…) never count. */
function codeIn(text: string, email: string): string | undefined {
  const body = text.replace(/=\r?\n/g, '').split(new RegExp(email.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'gi')).join(' ');
  return CODE.exec(body)?.[1];
}

/** Number of messages the mailbox holds for the address. */
export async function countMessages(mailboxDir: string, email: string): Promise<number> {
  return (await messagesFor(mailboxDir, email)).length;
}

/**
 * Waits for message number `after + 1` (or later) for the address and returns the code in the
 * newest one. Pass the count from before the request so that an older code is never taken.
 */
export async function waitForCode(mailboxDir: string, email: string, after = 0, timeoutMs = 15_000): Promise<string> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const messages = await messagesFor(mailboxDir, email);
    const newest = messages.length > after ? messages[messages.length - 1] : undefined;
    const code = newest && codeIn(newest.text, email);
    if (code) return code;
    if (Date.now() > deadline) throw new Error(`no code mailed to ${email} within ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
