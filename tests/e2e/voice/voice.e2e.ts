import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { createUsers, expectAccessible, inject, openSignedIn, openSignedInPages } from '../harness';
import { sidebar } from '../communities/screens';
import { joinVoice, openVoiceChannel, remoteAudio, room, seedVoiceCommunity, tile } from './support';
import { useToneBrowser } from './tone-browser';

const env = inject('kivoro');
const REMOTE_SPEAKING_THRESHOLD = 0.03;
// Joins ride on realtime and ICE; a busy machine can slow them past the default wait.
const LIVE_TIMEOUT_MS = 30_000;
const browser = useToneBrowser();

/** Waits until every other participant's audio arrives above the speaking threshold. */
async function hears(page: Page, ids: string[]) {
  await expect.poll(async () => {
    const audio = await remoteAudio(page, 1000);
    return ids.every((id) => (audio[id]?.level ?? 0) >= REMOTE_SPEAKING_THRESHOLD) && Object.keys(audio).length === ids.length;
  }, { timeout: LIVE_TIMEOUT_MS, interval: 500 }).toBe(true);
}

describe('a voice channel with three people', () => {
  it('connects everyone, carries audio, and follows mute, deafen, leave and rejoin', async () => {
    const [ana, bruno, carla] = await createUsers(env, 'Ana Voz', 'Bruno Voz', 'Carla Voz');
    const community = await seedVoiceCommunity(ana!, [bruno!, carla!], `Voz ${Date.now()}`);
    const opened = await openSignedInPages(browser(), env, [ana!, bruno!, carla!]);
    const [a, b, c] = opened.map((p) => p.page) as [Page, Page, Page];
    for (const page of [a, b, c]) page.setDefaultTimeout(LIVE_TIMEOUT_MS);

    await openVoiceChannel(a, community.name, community.voiceChannel);
    await a.getByRole('heading', { name: `Sala de voz ${community.voiceChannel}` }).waitFor();
    await expectAccessible(a, 'voice join card');
    for (const page of [a, b, c]) await joinVoice(page, community.name, community.voiceChannel);

    for (const page of [a, b, c]) for (const name of ['Ana Voz', 'Bruno Voz', 'Carla Voz']) await tile(page, name).waitFor();
    await hears(a, [bruno!.id, carla!.id]);
    await hears(b, [ana!.id, carla!.id]);
    await hears(c, [ana!.id, bruno!.id]);
    // The speaking marks follow what arrives: Ana speaks on the others' pages, in the room and the channel list.
    await b.locator('[data-speaking="true"]', { has: b.getByText('Ana Voz') }).first().waitFor();
    await tile(c, 'Ana Voz').and(c.locator('[data-speaking="true"]')).waitFor();
    await expect.poll(() => sidebar(b).getByText('Ana Voz').count()).toBe(1);
    await expectAccessible(a, 'voice room');

    // Muting: the others see the mark and never hear Ana speak again.
    await room(a).getByRole('button', { name: 'Desligar microfone' }).click();
    await room(a).getByRole('button', { name: 'Ligar microfone' }).waitFor();
    await tile(b, 'Ana Voz').getByRole('img', { name: 'microfone desligado' }).waitFor();
    await expect.poll(async () => (await remoteAudio(b, 800))[ana!.id]!.level, { timeout: LIVE_TIMEOUT_MS }).toBeLessThan(REMOTE_SPEAKING_THRESHOLD);
    await expect(tile(b, 'Ana Voz').getAttribute('data-speaking')).resolves.toBe('false');
    await room(a).getByRole('button', { name: 'Ligar microfone' }).click();
    await tile(b, 'Ana Voz').and(b.locator('[data-speaking="true"]')).waitFor();

    // Deafening silences every remote audio element of that page (and mutes its own microphone).
    await room(b).getByRole('button', { name: 'Ensurdecer' }).click();
    await room(b).getByRole('button', { name: 'Voltar a ouvir' }).waitFor();
    expect(Object.values(await remoteAudio(b, 200)).map((x) => x.muted)).toEqual([true, true]);
    await tile(a, 'Bruno Voz').getByRole('img', { name: 'microfone desligado' }).waitFor();
    // Hearing again leaves the microphone off until it is switched on.
    await room(b).getByRole('button', { name: 'Voltar a ouvir' }).click();
    expect(Object.values(await remoteAudio(b, 200)).map((x) => x.muted)).toEqual([false, false]);
    await room(b).getByRole('button', { name: 'Ligar microfone' }).click();
    await tile(a, 'Bruno Voz').and(a.locator('[data-speaking="true"]')).waitFor();

    // Carla leaves: gone from the others' participants and connections; rejoining connects again.
    await room(c).getByRole('button', { name: 'Sair da chamada' }).click();
    await c.getByRole('button', { name: 'Entrar na chamada' }).waitFor();
    for (const page of [a, b]) await tile(page, 'Carla Voz').waitFor({ state: 'detached' });
    await expect.poll(() => a.locator('audio[data-voice-peer]').count()).toBe(1);
    await c.getByRole('button', { name: 'Entrar na chamada' }).click();
    await c.getByText('Voz conectada').waitFor();
    await hears(a, [bruno!.id, carla!.id]);
    await hears(c, [ana!.id, bruno!.id]);

    for (const { context } of opened) await context.close();
  });

  it('a refused microphone shows the permission text and "Tentar de novo"', async () => {
    const [dora] = await createUsers(env, 'Dora Voz');
    const community = await seedVoiceCommunity(dora!, [], `Recusa ${Date.now()}`);
    const { context, page } = await openSignedIn(browser(), env, dora!);
    await context.addInitScript(() => {
      navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('Permission denied', 'NotAllowedError'));
    });
    await page.reload();
    await openVoiceChannel(page, community.name, community.voiceChannel);
    await page.getByRole('button', { name: 'Entrar na chamada' }).click();
    await page.getByRole('heading', { name: 'Não foi possível entrar' }).waitFor();
    await expect(page.getByRole('alert').textContent()).resolves.toBe(
      'Não conseguimos acessar seu microfone: a permissão foi negada. Libere o microfone para o Kivoro e tente de novo.',
    );
    await page.getByRole('button', { name: 'Tentar de novo' }).waitFor();
    await expectAccessible(page, 'voice join failure');
    await context.close();
  });

  it('choosing a push-to-talk key ends when its row goes away: closing the dialog or switching push-to-talk off', async () => {
    const [eva] = await createUsers(env, 'Eva Tecla');
    const { context, page } = await openSignedIn(browser(), env, eva!);
    const dialog = page.getByRole('dialog', { name: 'Configurações' });
    const keyRow = dialog.getByRole('button', { name: /^TECLA/ });
    const pushToTalk = dialog.getByRole('button', { name: 'Push-to-talk', exact: true });
    await page.getByRole('button', { name: 'Configurações' }).first().click();
    await pushToTalk.click();
    await keyRow.click();
    await keyRow.getByText('Pressione uma tecla…').waitFor();
    // Closed with the mouse while waiting for a key: the next key typed anywhere is the user's own.
    await dialog.getByRole('button', { name: 'Fechar' }).first().click();
    await page.keyboard.press('KeyJ');
    await page.getByRole('button', { name: 'Configurações' }).first().click();
    await expect(keyRow.textContent()).resolves.toContain('Barra de espaço');
    // Switched off while waiting: on again, the row shows the key, not the capture.
    await keyRow.click();
    await pushToTalk.click();
    await page.keyboard.press('KeyK');
    await pushToTalk.click();
    await expect(keyRow.textContent()).resolves.toContain('Barra de espaço');
    await context.close();
  });
});
