// Driving the sign-in screen by role and accessible name.
import type { Page } from 'playwright-core';

export async function signUpThroughScreen(page: Page, name: string, email: string, password: string): Promise<void> {
  await page.getByRole('button', { name: 'Prefere usar senha?' }).click();
  await page.getByRole('textbox', { name: 'Seu nome' }).fill(name);
  await page.getByRole('textbox', { name: 'Seu e-mail' }).fill(email);
  await page.getByLabel('Senha').fill(password);
  await page.getByRole('button', { name: 'Criar conta' }).click();
}

export async function requestCodeThroughScreen(page: Page, email: string): Promise<void> {
  await page.getByRole('textbox', { name: 'Seu e-mail' }).fill(email);
  await page.getByRole('button', { name: 'Enviar código' }).click();
}

export async function enterCodeThroughScreen(page: Page, code: string): Promise<void> {
  await page.getByRole('textbox', { name: 'Código de verificação' }).fill(code);
  await page.getByRole('button', { name: 'Confirmar código' }).click();
}
