// Finding the main screen's parts by role and accessible name.
import type { Page } from 'playwright-core';

export const rail = (page: Page) => page.getByRole('navigation', { name: 'Servidores' });
export const sidebar = (page: Page) => page.getByRole('complementary', { name: 'Canais' });
export const memberPanel = (page: Page) => page.getByRole('complementary', { name: 'Membros do servidor' });
export const memberRow = (page: Page, name: string) => memberPanel(page).getByRole('listitem').filter({ hasText: name });
export const dialog = (page: Page, name: string | RegExp) => page.getByRole('dialog', { name });

export async function openServerMenu(page: Page, server: string) {
  await sidebar(page).getByRole('button', { name: server, exact: true }).click();
  return page.getByRole('menu');
}

export async function createCommunity(page: Page, name: string, color?: string) {
  await rail(page).getByRole('button', { name: 'Criar servidor' }).click();
  const add = dialog(page, 'Adicionar servidor');
  await add.getByLabel('NOME DO SERVIDOR').fill(name);
  if (color) await add.getByRole('group', { name: 'Cor do ícone' }).getByRole('button', { name: `Cor ${color}` }).click();
  await add.locator('form').getByRole('button', { name: 'Criar servidor' }).click();
  await add.waitFor({ state: 'detached' });
  await sidebar(page).getByRole('button', { name, exact: true }).waitFor();
}

export async function createChannel(page: Page, name: string, kind: 'Texto' | 'Voz') {
  const side = sidebar(page);
  await side.getByRole('group', { name: 'Tipo do canal' }).getByRole('button', { name: kind }).click();
  await side.getByPlaceholder('novo canal').fill(name);
  await side.getByRole('button', { name: 'Criar canal' }).click();
  await side.getByRole('button', { name, exact: true }).waitFor();
}

/** Opens the join form, submits the text and returns the dialog (still open on failure). */
export async function submitInvite(page: Page, text: string) {
  await rail(page).getByRole('button', { name: 'Criar servidor' }).click();
  const add = dialog(page, 'Adicionar servidor');
  await add.getByRole('button', { name: 'Entrar com convite' }).click();
  await add.getByLabel('LINK OU CÓDIGO DE CONVITE').fill(text);
  await add.getByRole('button', { name: 'Entrar no servidor' }).click();
  return add;
}

export async function currentInviteLink(page: Page): Promise<string> {
  const box = dialog(page, /^Convidar para /).getByLabel('Link de convite');
  await box.filter({ hasText: '/convite/' }).waitFor();
  return (await box.textContent())!.trim();
}
