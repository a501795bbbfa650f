import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { createUsers, expectAccessible, inject, openSignedInPages, useBrowser } from '../harness';
import { sidebar } from '../communities/screens';
import { joinVoice, room, seedVoiceCommunity, shareTabs, stage, stageFrame } from './support';

// The harness's Chromium switches (fake media UI and devices) also answer display capture with a
// fake 1280 × 720 screen, without a picker.
const env = inject('kivoro');
const LIVE_TIMEOUT_MS = 30_000;
// Three pages, each decoding screens, on a shared machine.
const TEST_TIMEOUT_MS = 240_000;
const browser = useBrowser();

const shareButton = (page: Page) => room(page).getByRole('button', { name: 'Compartilhar a tela' });
const stopButton = (page: Page) => room(page).getByRole('button', { name: 'Parar de compartilhar a tela' });
const frameOnStage = (page: Page) => page.evaluate(stageFrame, LIVE_TIMEOUT_MS);

describe('screen sharing with three people', () => {
  it('reaches the others, gives tabs to two sharers, and falls back when one stops', async () => {
    const [ana, bruno, carla] = await createUsers(env, 'Ana Tela', 'Bruno Tela', 'Carla Tela');
    const community = await seedVoiceCommunity(ana!, [bruno!, carla!], `Tela ${Date.now()}`);
    const opened = await openSignedInPages(browser(), env, [ana!, bruno!, carla!]);
    const [a, b, c] = opened.map((p) => p.page) as [Page, Page, Page];
    for (const page of [a, b, c]) page.setDefaultTimeout(LIVE_TIMEOUT_MS);
    for (const page of [a, b, c]) await joinVoice(page, community.name, community.voiceChannel);
    for (const page of [a, b, c]) await expect.poll(() => room(page).getByRole('listitem').count(), { timeout: LIVE_TIMEOUT_MS }).toBe(3);

    // Ana shares: her own stage shows her capture; the others decode her screen's frames.
    await shareButton(a).click();
    await expect(stopButton(a).getAttribute('aria-pressed')).resolves.toBe('true');
    await room(a).getByText('Você está compartilhando a tela. Clique no monitor de novo para parar.').waitFor();
    await stage(a).filter({ hasText: 'Ana Tela (você) está compartilhando a tela' }).waitFor();
    for (const viewer of [b, c]) {
      await stage(viewer).filter({ hasText: 'Ana Tela está compartilhando a tela' }).waitFor();
      expect((await frameOnStage(viewer)).width).toBeGreaterThan(0);
      await sidebar(viewer).getByRole('img', { name: 'compartilhando a tela' }).waitFor();
      await room(viewer).getByRole('list', { name: 'Participantes da chamada' }).getByRole('listitem', { name: 'Ana Tela' }).waitFor();
    }
    expect(await shareTabs(c).count()).toBe(0);
    await expectAccessible(c, 'screen-share stage');

    // Bruno shares too: Carla gets a tab each, and choosing Bruno shows his screen.
    await shareButton(b).click();
    const tabs = shareTabs(c).getByRole('tab');
    await expect.poll(() => tabs.allTextContents(), { timeout: LIVE_TIMEOUT_MS }).toEqual(['Ana Tela', 'Bruno Tela']);
    await expect(tabs.first().getAttribute('aria-selected')).resolves.toBe('true');
    await expect.poll(() => shareTabs(b).getByRole('tab').allTextContents(), { timeout: LIVE_TIMEOUT_MS }).toEqual(['Bruno Tela (você)', 'Ana Tela']);
    await tabs.nth(1).click();
    await stage(c).filter({ hasText: 'Bruno Tela está compartilhando a tela' }).waitFor();
    expect((await frameOnStage(c)).width).toBeGreaterThan(0);
    await expectAccessible(c, 'screen-share tabs');

    // Carla keeps Ana chosen; Ana stops, and the stage falls back to Bruno without tabs.
    await tabs.first().click();
    await stage(c).filter({ hasText: 'Ana Tela está compartilhando a tela' }).waitFor();
    await stopButton(a).click();
    await shareButton(a).waitFor();
    await stage(c).filter({ hasText: 'Bruno Tela está compartilhando a tela' }).waitFor();
    await shareTabs(c).waitFor({ state: 'detached' });
    expect((await frameOnStage(c)).width).toBeGreaterThan(0);

    // Bruno's platform stop control ends the track: everyone returns to the grid.
    await b.evaluate(() => {
      const video = document.querySelector<HTMLVideoElement>('section[aria-label="Sala de voz"] video')!;
      (video.srcObject as MediaStream).getVideoTracks()[0]!.dispatchEvent(new Event('ended'));
    });
    await shareButton(b).waitFor();
    for (const page of [a, b, c]) {
      await stage(page).waitFor({ state: 'detached' });
      await room(page).getByRole('list', { name: 'Participantes da chamada' }).getByRole('listitem', { name: 'Bruno Tela' }).waitFor();
    }
    await expect.poll(() => sidebar(c).getByRole('img', { name: 'compartilhando a tela' }).count()).toBe(0);

    for (const { context } of opened) await context.close();
  }, TEST_TIMEOUT_MS);
});
