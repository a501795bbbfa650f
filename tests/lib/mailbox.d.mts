export function codeIn(text: string, email: string): string | undefined;
export function countMessages(mailboxDir: string, email: string): Promise<number>;
export function waitForCode(mailboxDir: string, email: string, after?: number, timeoutMs?: number): Promise<string>;
