import { randomUUID } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  boundedLook,
  countMessages,
  enterCodeThroughScreen,
  expectAccessible,
  inject,
  keepScreenshot,
  useBrowser,
  newPage,
  nodeClient,
  createUser,
  requestCodeThroughScreen,
  signUpThroughScreen,
  uniqueEmail,
  waitForCode,
} from '../harness';

const env = inject('kivoro');
const browser = useBrowser();

async function freshPage(): Promise<Page> {
  const { page } = await newPage(browser());
  await page.goto(`${env.appUrl}/`);
  return page;
}

const settingsButton = (page: Page) => page.getByRole('button', { name: 'Configurações' });
const namePrompt = (page: Page) => page.getByRole('dialog', { name: 'Como quer ser chamado?' });
const errorLine = (page: Page) => page.getByRole('alert');

describe('sign-in screen', () => {
  it('signs up with a name and lands on the main screen without the name prompt', async () => {
    const page = await freshPage();
    await page.getByRole('heading', { name: 'Kivoro' }).waitFor();
    await expectAccessible(page, 'sign-in: e-mail entry');
    await keepScreenshot(page, 'sign-in-screen');

    await signUpThroughScreen(page, 'Alice', uniqueEmail('alice'), 'senha-forte-1');
    await settingsButton(page).waitFor();
    expect(await namePrompt(page).count()).toBe(0);
    // Signed in, the title bar turns opaque with the filled logo.
    const titleBar = page.locator('header[data-drag-region]');
    expect(await titleBar.evaluate((el) => getComputedStyle(el).backgroundColor)).toBe('rgb(11, 11, 15)');

    await settingsButton(page).click();
    await page.getByRole('dialog', { name: 'Configurações' }).getByText('Alice', { exact: true }).waitFor();
  });

  async function signInByCode(page: Page, email: string): Promise<void> {
    await requestCodeThroughScreen(page, email);
    await page.getByText('Digite o código enviado para').waitFor();
    await enterCodeThroughScreen(page, await waitForCode(env.mailboxDir, email));
    await namePrompt(page).waitFor();
  }

  it('signs in by e-mail code, asks for a name pre-filled with the local part, and keeps it after "Agora não"', async () => {
    // The local part must stay exactly joao.silva: uniqueness goes into the domain.
    const email = `joao.silva@${randomUUID().slice(0, 8)}.kivoro.test`;
    const page = await freshPage();
    await requestCodeThroughScreen(page, email);
    await page.getByText('Digite o código enviado para').waitFor();
    await expectAccessible(page, 'sign-in: code entry');
    await enterCodeThroughScreen(page, await waitForCode(env.mailboxDir, email));

    await namePrompt(page).waitFor();
    expect(await namePrompt(page).getByRole('textbox', { name: 'Seu nome' }).inputValue()).toBe('joao.silva');
    await expectAccessible(page, 'name prompt');
    // Escape does not close the prompt; "Agora não" does.
    await page.keyboard.press('Escape');
    expect(await namePrompt(page).count()).toBe(1);
    await namePrompt(page).getByRole('button', { name: 'Agora não' }).click();
    await namePrompt(page).waitFor({ state: 'detached' });

    // The stored session comes back after a reload, and the prompt does not.
    await page.reload();
    await settingsButton(page).waitFor();
    await boundedLook('the name prompt coming back', 500);
    expect(await namePrompt(page).count()).toBe(0);
    await settingsButton(page).click();
    await page.getByRole('dialog', { name: 'Configurações' }).getByText('joao.silva', { exact: true }).waitFor();
  });

  it('a taken name: shows and offers the stored free name, and a refused save says why', async () => {
    await createUser(env, 'rui.tomado');
    const page = await freshPage();
    await signInByCode(page, `rui.tomado@${randomUUID().slice(0, 8)}.kivoro.test`);
    const field = namePrompt(page).getByRole('textbox', { name: 'Seu nome' });
    expect(await field.inputValue()).toBe('rui.tomado 2');
    await page.getByRole('complementary', { name: 'Canais' }).getByText('rui.tomado 2', { exact: true }).waitFor();
    await field.fill('rui.tomado');
    await namePrompt(page).getByRole('button', { name: 'Salvar' }).click();
    await namePrompt(page).getByRole('alert').filter({ hasText: 'Esse nome já está em uso. Escolha outro.' }).waitFor();
    expect(await field.inputValue()).toBe('rui.tomado');
  });

  it('sign-out after a code sign-in returns to code entry for the same address and forgets the session', async () => {
    const email = uniqueEmail('maria');
    const page = await freshPage();
    await signInByCode(page, email);
    await namePrompt(page).getByRole('button', { name: 'Agora não' }).click();
    await settingsButton(page).click();
    await page.getByRole('dialog', { name: 'Configurações' }).getByRole('button', { name: 'Sair', exact: true }).click();

    await page.getByRole('textbox', { name: 'Código de verificação' }).waitFor();
    expect(await page.getByText(email, { exact: true }).count()).toBe(1);
    await page.reload();
    await page.getByRole('textbox', { name: 'Seu e-mail' }).waitFor();
    expect(await settingsButton(page).count()).toBe(0);
  });

  it('shows the service text for a wrong password', async () => {
    const user = await createUser(env, 'Celina');
    const { error } = await nodeClient(env).auth.signInWithPassword({ email: user.email, password: 'errada-123' });
    expect(error?.message).toBeTruthy();

    const page = await freshPage();
    await page.getByRole('button', { name: 'Prefere usar senha?' }).click();
    await page.getByRole('button', { name: 'Já tenho conta' }).click();
    await page.getByRole('textbox', { name: 'Seu e-mail' }).fill(user.email);
    await page.getByLabel('Senha').fill('errada-123');
    await page.getByRole('button', { name: 'Entrar' }).click();
    await errorLine(page).waitFor();
    expect((await errorLine(page).textContent())?.trim()).toBe(error!.message.trim());
    await expectAccessible(page, 'sign-in: password with error');

    // A new attempt clears the line first; switching methods clears it too and keeps the e-mail.
    await page.getByRole('button', { name: 'Usar código por e-mail' }).click();
    expect(await errorLine(page).count()).toBe(0);
    expect(await page.getByRole('textbox', { name: 'Seu e-mail' }).inputValue()).toBe(user.email);
  });

  it('shows the rate-limit text when codes are requested too often', async () => {
    const email = uniqueEmail('rapida');
    const page = await freshPage();
    await requestCodeThroughScreen(page, email);
    await page.getByRole('button', { name: 'Reenviar código' }).waitFor();
    const before = await countMessages(env.mailboxDir, email);
    for (let attempt = 0; attempt < 10 && (await errorLine(page).count()) === 0; attempt++) {
      const answered = page.waitForResponse((response) => response.url().includes('/auth/v1/otp'));
      await page.getByRole('button', { name: 'Reenviar código' }).click();
      await answered;
    }
    expect((await errorLine(page).textContent())?.trim()).toBe(
      'Muitos pedidos em pouco tempo — espera um pouco e tenta de novo.',
    );
    // A failed resend leaves the code entry in place.
    expect(await page.getByRole('textbox', { name: 'Código de verificação' }).count()).toBe(1);
    expect(before).toBeGreaterThanOrEqual(1);
  });
});
