import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { boundedLook, createUser, expectAccessible, inject, keepScreenshot, openSignedIn, useBrowser } from '../harness';

const env = inject('kivoro');
const browser = useBrowser();

// A 1 × 1 PNG.
const PIXEL_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

const settingsDialog = (page: Page) => page.getByRole('dialog', { name: 'Configurações' });

async function openSettings(page: Page) {
  await page.getByRole('button', { name: 'Configurações' }).first().click();
  await settingsDialog(page).waitFor();
  return settingsDialog(page);
}

describe('profile in the settings dialog', () => {
  it('changes name, status phrase and picture at once, and they survive a reload', async () => {
    const user = await createUser(env, 'Breno');
    const { page } = await openSignedIn(browser(), env, user);
    let dialog = await openSettings(page);
    await dialog.getByText('Sem frase de status').waitFor();
    await expectAccessible(page, 'settings dialog');
    await keepScreenshot(page, 'settings-dialog');

    // Name: trimmed, shown at once in the dialog and the user panel.
    await dialog.getByRole('button', { name: 'Trocar nome' }).click();
    await dialog.getByRole('textbox', { name: 'Nome' }).fill('  Bruno Lima  ');
    await dialog.getByRole('button', { name: 'Salvar nome' }).click();
    await dialog.getByText('Bruno Lima', { exact: true }).waitFor();
    // The user panel behind the dialog follows at once too.
    expect(await page.getByText('Bruno Lima', { exact: true }).count()).toBeGreaterThanOrEqual(2);

    // Status: the editor takes focus; the text is kept as typed (trimmed).
    await dialog.getByRole('button', { name: 'Editar frase de status' }).click();
    const status = dialog.getByRole('textbox', { name: 'Frase de status' });
    expect(await status.evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await status.getAttribute('maxlength')).toBe('80');
    await status.fill('  no trabalho  ');
    await dialog.getByRole('button', { name: 'Salvar status' }).click();
    await dialog.getByText('no trabalho', { exact: true }).waitFor();

    // Picture: uploaded to storage and shown at once.
    await dialog.locator('input[type=file]').setInputFiles({ name: 'minha foto.png', mimeType: 'image/png', buffer: PIXEL_PNG });
    const picture = dialog.locator('img');
    await picture.waitFor();
    const pictureUrl = await picture.getAttribute('src');
    expect(pictureUrl).toContain('/storage/v1/object/public/uploads/avatars/' + user.id + '/');
    expect(pictureUrl).toMatch(/-minha_foto\.png$/);

    // After a reload everything comes back from the profile row.
    await page.reload();
    dialog = await openSettings(page);
    await dialog.getByText('Bruno Lima', { exact: true }).waitFor();
    await dialog.getByText('no trabalho', { exact: true }).waitFor();
    expect(await dialog.locator('img').getAttribute('src')).toBe(pictureUrl);
    const { data } = await user.client.from('profiles').select('username, status_text, avatar_url').eq('id', user.id).single();
    expect(data).toEqual({ username: 'Bruno Lima', status_text: 'no trabalho', avatar_url: pictureUrl });
  });

  it('stores a spaces-only status phrase as null and ignores a file that is not an image', async () => {
    const user = await createUser(env, 'Dora');
    await user.client.from('profiles').update({ status_text: 'ocupada' }).eq('id', user.id);
    const { page } = await openSignedIn(browser(), env, user);
    const dialog = await openSettings(page);
    await dialog.getByText('ocupada', { exact: true }).waitFor();

    await dialog.getByRole('button', { name: 'Editar frase de status' }).click();
    await dialog.getByRole('textbox', { name: 'Frase de status' }).fill('     ');
    await dialog.getByRole('button', { name: 'Salvar status' }).click();
    await dialog.getByText('Sem frase de status').waitFor();

    await dialog.locator('input[type=file]').setInputFiles({ name: 'notas.txt', mimeType: 'text/plain', buffer: Buffer.from('oi') });
    await boundedLook('a picture from a file that is not an image', 300);
    expect(await dialog.locator('img').count()).toBe(0);

    const { data } = await user.client.from('profiles').select('status_text, avatar_url').eq('id', user.id).single();
    expect(data).toEqual({ status_text: null, avatar_url: null });

    // Escape closes the settings dialog.
    await page.keyboard.press('Escape');
    await settingsDialog(page).waitFor({ state: 'detached' });
  });
});
