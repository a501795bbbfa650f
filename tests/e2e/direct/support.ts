// Direct-conversation helpers: friendships seeded through the client library, and the friends
// layout reached through the rail.
import type { Page } from 'playwright-core';
import type { TestUser } from '../harness';

/** `a` asks and `b` accepts, each as themselves. */
export async function makeFriends(a: TestUser, b: TestUser): Promise<void> {
  const asked = await a.client.from('friendships').insert({ requester_id: a.id, addressee_id: b.id, status: 'pending' });
  if (asked.error) throw new Error(`request: ${asked.error.message}`);
  const accepted = await b.client.from('friendships').update({ status: 'accepted' }).eq('requester_id', a.id).eq('addressee_id', b.id);
  if (accepted.error) throw new Error(`accept: ${accepted.error.message}`);
}

export async function showFriends(page: Page): Promise<void> {
  await page.getByRole('navigation', { name: 'Servidores' }).getByRole('button', { name: 'Amigos', exact: true }).click();
}

export function friendRow(page: Page, name: string) {
  return page.getByRole('tabpanel').getByRole('listitem').filter({ hasText: name }).getByRole('button');
}

/** Clicks the friend's row in the "Amigos" tab and waits until the conversation's channel is found. */
export async function openConversation(page: Page, name: string): Promise<void> {
  await showFriends(page);
  await friendRow(page, name).click();
  await conversationReady(page, name);
}

/** The composer of the conversation with `name` is there and its channel has been found. */
export async function conversationReady(page: Page, name: string): Promise<void> {
  await composer(page, name).waitFor();
  await page.locator('[role="log"][aria-busy="false"]').waitFor();
}

export const composer = (page: Page, name: string) => page.getByPlaceholder(`Conversar com ${name}`, { exact: true });
export const messages = (page: Page) => page.getByRole('log').getByRole('article');
export const message = (page: Page, text: string) => messages(page).filter({ hasText: text });

/** Sends through the composer and waits until the message is back through the live change. */
export async function say(page: Page, peerName: string, text: string, shown = text): Promise<void> {
  await composer(page, peerName).fill(text);
  await composer(page, peerName).press('Enter');
  await message(page, shown).waitFor();
}
