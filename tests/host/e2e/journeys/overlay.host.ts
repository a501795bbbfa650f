// The voice overlay window in the real host: it opens on a voice join with its window properties,
// mirrors the call through the event bus, its buttons act on the main window, and the setting and a
// channel switch open and close it as the user expects.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { RealtimeChannel } from '@supabase/supabase-js';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { run, waitFor } from '../../harness/host-harness.mjs';
import { createUsers, type TestUser } from '../../../e2e/harness/users';
import { fakeMicrophoneArgs, seedVoiceCommunity, writeToneFile } from '../../../e2e/voice/support';
import { signInHostPage, startHostWorld, type HostWorld } from './host-world';
import { InHostPage } from './in-host-page';
import { WindowPage } from './window-page';

const XVFB_WIDTH = 1280;
// Windows open slowly when the machine is busy with other suites.
const WAIT = { timeout: 60_000, interval: 100 };

let scratch = '';
let world: HostWorld;
let main: InHostPage;
let hana: TestUser;
let bruno: TestUser;
let brunoInCall: RealtimeChannel | undefined;
let community: Awaited<ReturnType<typeof seedVoiceCommunity>>;
let overlayWindow: WindowPage;

const windowLabels = () => main.evaluate<string[]>(`window.__KIVORO__.invoke('window.list')`);
const xprop = async (windowId: string, ...args: string[]) => (await run('xprop', ['-id', windowId, ...args], world.displayEnv)).stdout as string;

/** The overlay page once it shows `title`; a first window after start-up may take long on a busy machine. */
async function overlayShowing(title: string, timeout = WAIT.timeout): Promise<InHostPage> {
  let shown: unknown = 'no overlay page';
  return waitFor(
    `the overlay titled "${title}"`,
    async () => {
      const page = await overlayWindow.current();
      shown = page ? await page.evaluate(`document.querySelector('header')?.textContent?.trim() ?? ''`).catch(() => '') : 'no overlay page';
      return page && shown === title ? new InHostPage(page) : null;
    },
    { ...WAIT, timeout },
  ).catch((error: Error) => {
    throw new Error(`${error.message} (last shown: ${JSON.stringify(shown)})`);
  });
}

async function overlayWindowId(): Promise<string> {
  return waitFor('the overlay X window', async () => {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', 'overlay$'], world.displayEnv);
    return (stdout as string).trim().split('\n').filter(Boolean)[0];
  });
}

/** Where an X window sits on the screen. */
async function screenPosition(windowId: string): Promise<{ x: number; y: number }> {
  const { stdout } = await run('xwininfo', ['-id', windowId], world.displayEnv);
  const coordinate = (axis: string) => Number((stdout as string).match(new RegExp(`Absolute upper-left ${axis}: +(-?\\d+)`))?.[1]);
  return { x: coordinate('X'), y: coordinate('Y') };
}

/** The main window's title-bar buttons on the screen. */
async function mainWindowButtons(): Promise<{ left: number; top: number; right: number; bottom: number }> {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', '^Kivoro$'], world.displayEnv);
  const corner = await screenPosition((stdout as string).trim().split('\n')[0]!);
  const box = await main.evaluate<{ left: number; top: number; right: number; bottom: number }>(
    `(() => { const r = document.querySelector('button[aria-label="Minimizar"]').parentElement.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; })()`,
  );
  return { left: corner.x + box.left, top: corner.y + box.top, right: corner.x + box.right, bottom: corner.y + box.bottom };
}

/** Per person in the overlay: name, whether the red microphone, the speaking ring and a moving wave show. */
function overlayPeople(overlay: InHostPage) {
  return overlay.evaluate<{ name: string; mutedMark: boolean; ring: boolean; wave: boolean }[]>(`[...document.querySelectorAll('main li')].map((row) => ({
    name: row.children[1].textContent.trim(),
    mutedMark: !!row.querySelector('[role=img][aria-label="microfone desligado"]'),
    ring: getComputedStyle(row.children[0]).boxShadow.includes('rgba(45, 212, 191, 0.5)'),
    wave: row.getAnimations({ subtree: true }).length > 0,
  }))`);
}

// What the overlay must look like: [element, CSS property, computed value].
const OVERLAY_LOOK: [string, string, string][] = [
  ['body', 'background-color', 'rgba(0, 0, 0, 0)'],
  ['main', 'padding', '10px'],
  ['main', 'row-gap', '8px'],
  ['main', 'border-radius', '14px'],
  ['main', 'border', '1px solid rgba(255, 255, 255, 0.1)'],
  ['main', 'background-color', 'rgba(18, 20, 26, 0.92)'],
  ['main', 'backdrop-filter', 'blur(8px)'],
  ['main', 'box-shadow', 'rgba(0, 0, 0, 0.5) 0px 16px 40px 0px'],
  ['main', 'color', 'rgb(242, 242, 245)'],
  ['header', 'min-height', '30px'],
  ['header', 'cursor', 'grab'],
  ['header span', 'font-size', '10.5px'],
  ['header span', 'font-weight', '600'],
  ['header span', 'color', 'rgb(107, 107, 128)'],
  ['header span', 'text-overflow', 'ellipsis'],
  ['main ul', 'row-gap', '6px'],
  ['main li', 'column-gap', '8px'],
  ['main li > span', 'width', '26px'],
  ['main li > span', 'border-radius', '8px'],
  ['main li > span', 'font-size', '11px'],
  ['main li > span', 'font-weight', '700'],
  ['footer', 'border-top', '1px solid rgba(255, 255, 255, 0.08)'],
  ['footer', 'padding-top', '8px'],
  ['footer button', 'padding', '6px'],
  ['footer button', 'border-radius', '8px'],
  ['footer button', 'background-color', 'rgba(255, 255, 255, 0.05)'],
  ['footer button:last-child', 'color', 'rgb(229, 72, 77)'],
  ['footer button:last-child', 'background-color', 'rgba(229, 72, 77, 0.15)'],
];

const computedStyles = (page: InHostPage) =>
  page.evaluate<[string, string, string][]>(
    `${JSON.stringify(OVERLAY_LOOK)}.map(([selector, property]) => [selector, property, getComputedStyle(document.querySelector(selector)).getPropertyValue(property)])`,
  );

const isPressed = (page: InHostPage, name: string) =>
  page.evaluate<string | null>(`[...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === ${JSON.stringify(name)})?.getAttribute('aria-pressed') ?? null`);

beforeAll(async () => {
  scratch = await mkdtemp(join(tmpdir(), 'kivoro-host-overlay-'));
  world = await startHostWorld(scratch, fakeMicrophoneArgs(await writeToneFile(scratch)), { windowManager: true });
  [hana, bruno] = (await createUsers(world.env, 'Hana Overlay', 'Bruno Overlay')) as [TestUser, TestUser];
  community = await seedVoiceCommunity(hana, [bruno], `Overlay ${Date.now()}`);
  const lounge = await hana.client.from('channels').insert({ server_id: community.id, name: 'lounge', kind: 'voice' });
  if (lounge.error) throw new Error(lounge.error.message);
  main = await signInHostPage(world.host, hana);
  overlayWindow = new WindowPage(world.host, 'overlay');
});

afterAll(async () => {
  await overlayWindow?.close();
  if (brunoInCall) await bruno.client.removeChannel(brunoInCall);
  await world?.stop();
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

describe('the voice overlay window', () => {
  it('opens on a voice join as a small always-on-top frameless window that skips the taskbar and the focus', async () => {
    // The host keeps a spare page for the next window, and no page sees it.
    const spare = await waitFor('the spare page', async () => (await world.host.warmPages())[0], WAIT);
    expect(await windowLabels()).toEqual(['main']);
    await main.press('button', community.name);
    await main.press('button', community.voiceChannel);
    await main.press('button', 'Entrar na chamada');
    await overlayShowing(`Kivoro · ${community.voiceChannel}`, 90_000);
    // The overlay window took that page instead of starting one.
    expect((await overlayWindow.current())?.target.id).toBe(spare.id);

    const id = await overlayWindowId();
    const state = await waitFor('the window manager to keep the overlay above', async () => {
      const text = await xprop(id, '_NET_WM_STATE');
      return text.includes('_NET_WM_STATE_ABOVE') && text;
    });
    expect(state).toMatch(/_NET_WM_STATE_SKIP_TASKBAR/);
    // xprop writes the middle dot escaped unless its locale is UTF-8.
    expect(await xprop(id, '_NET_WM_NAME')).toMatch(/"Kivoro (·|\\302\\267) overlay"/);
    // Motif hints: flags, functions, decorations (0: none).
    expect(await xprop(id, '_MOTIF_WM_HINTS')).toMatch(/= 0x2, 0x\w+, 0x0\b|= 2, \d+, 0\b/);
    expect(await xprop(id, 'WM_HINTS')).toMatch(/accepts input or input focus: False/);
    const sizeHints = await xprop(id, 'WM_NORMAL_HINTS');
    expect(sizeHints).toMatch(/minimum size: 220 by 260/);
    expect(sizeHints).toMatch(/maximum size: 220 by 260/);
    const { stdout: geometry } = await run('xwininfo', ['-id', id], world.displayEnv);
    expect(geometry).toMatch(/Width: 220\n[^]*Height: 260\n/);
    // The main window is centred, so the overlay's usual spot near the screen's top right corner would
    // cover its title-bar buttons: it opens just below them instead.
    const buttons = await mainWindowButtons();
    expect(buttons.right).toBeGreaterThan(XVFB_WIDTH - 220 - 24);
    expect(buttons.bottom).toBeGreaterThan(60);
    expect(await screenPosition(id)).toEqual({ x: XVFB_WIDTH - 220 - 24, y: Math.round(buttons.bottom) + 8 });
    const { stdout: active } = await run('xprop', ['-root', '_NET_ACTIVE_WINDOW'], world.displayEnv);
    expect(Number.parseInt((active as string).split('#')[1] ?? '0', 16)).not.toBe(Number(id));
  }, 180_000);

  it('shows the participants with their microphones and the speaking marks, sent over the event bus', async () => {
    brunoInCall = bruno.client.channel(`voice:${community.voiceChannelId}`, { config: { private: true, presence: { key: bruno.id } } });
    await new Promise<void>((resolve, reject) =>
      brunoInCall!.subscribe((status, error) => (status === 'SUBSCRIBED' ? resolve() : status !== 'CLOSED' && reject(error ?? new Error(status)))),
    );
    await brunoInCall.track({ user_id: bruno.id, username: bruno.name, muted: true, sharing: false });

    const overlay = await overlayShowing(`Kivoro · ${community.voiceChannel}`);
    // Hana's fake microphone talks all the time; Bruno is muted and silent.
    await waitFor(
      'Hana speaking and Bruno muted in the overlay',
      async () => {
        const people = await overlayPeople(overlay);
        const byName = Object.fromEntries(people.map((p) => [p.name, p]));
        return people.length === 2 && byName[hana.name]?.ring && byName[hana.name]?.wave && byName[bruno.name]?.mutedMark;
      },
      WAIT,
    );
    expect(await overlayPeople(overlay)).toContainEqual({ name: bruno.name, mutedMark: true, ring: false, wave: false });
    expect(await isPressed(overlay, 'Desligar microfone')).toBe('false');
    expect(await computedStyles(overlay)).toEqual(OVERLAY_LOOK);
  }, 180_000);

  it("mutes the main window from the overlay's button, which turns red with the next record", async () => {
    const overlay = await overlayShowing(`Kivoro · ${community.voiceChannel}`);
    await overlay.press('button', 'Desligar microfone');
    await main.waitFor('button', 'Ligar microfone');
    await overlay.waitFor('button', 'Ligar microfone');
    expect(await isPressed(overlay, 'Ligar microfone')).toBe('true');
    const muteColour = () => overlay.evaluate<string>(`getComputedStyle(document.querySelector('button[aria-label="Ligar microfone"]')).color`);
    // The colour changes over a short transition.
    await waitFor('the mute button in red', async () => (await muteColour()) === 'rgb(229, 72, 77)', WAIT);
    // A muted person never shows the wave, even while the microphone still hears the tone.
    await waitFor('Hana marked muted', async () => (await overlayPeople(overlay)).find((p) => p.name === hana.name)?.mutedMark, WAIT);
    expect((await overlayPeople(overlay)).find((p) => p.name === hana.name)?.wave).toBe(false);
  }, 180_000);

  it('closes when the setting is switched off and reopens with the current call when it is switched on, asking the backend nothing', async () => {
    await main.press('button', 'Configurações');
    await main.press('button', 'Mostrar overlay em outros apps');
    await waitFor('the overlay window closed', async () => (await windowLabels()).length === 1, WAIT);
    expect(await main.evaluate(`localStorage.getItem('kivoro.overlay')`)).toBe('0');

    const requestsBefore = world.backendRequests.length;
    await main.press('button', 'Mostrar overlay em outros apps');
    const overlay = await overlayShowing(`Kivoro · ${community.voiceChannel}`);
    await overlay.waitFor('button', 'Ligar microfone');
    expect((await overlayPeople(overlay)).map((p) => p.name).sort()).toEqual([bruno.name, hana.name].sort());
    // The overlay page only draws records: opening it asks the backend nothing, from any page (a backend
    // client in it would announce a sign-in that makes the main page load everything again).
    await waitFor('the overlay page loaded', () => overlay.evaluate<boolean>(`document.readyState === 'complete'`), WAIT);
    expect(world.backendRequests.slice(requestsBefore)).toEqual([]);
    await main.key('Escape', 27);
    await waitFor('the settings closed', async () => !(await main.exists('dialog', 'Configurações')), WAIT);
  }, 180_000);

  it('stays open when the user switches straight to another voice channel, and closes when leaving from the overlay', async () => {
    await main.press('button', 'lounge');
    await main.press('button', 'Entrar na chamada');
    const overlay = await overlayShowing('Kivoro · lounge');
    await waitFor('the call connected', () => main.evaluate<boolean>(`document.body.innerText.includes('Voz conectada')`), WAIT);
    expect(await windowLabels()).toEqual(['main', 'overlay']);

    await overlay.press('button', 'Sair da chamada');
    await main.waitFor('button', 'Entrar na chamada');
    await waitFor('the overlay window closed', async () => (await windowLabels()).length === 1, WAIT);
  }, 180_000);

  it('drags by its grip and its title as well as by the header, and reopens where the user left it', async () => {
    await main.press('button', 'Entrar na chamada');
    const overlay = await overlayShowing('Kivoro · lounge');
    // A press on each part of the header, through the host's own drag-region script. The bridge is frozen, so
    // the move request is caught where it is serialised and never sent: the pointer is not taken.
    const startsMove = await overlay.evaluate<Record<string, boolean>>(`(() => {
      const asked = [];
      const stringify = JSON.stringify;
      JSON.stringify = function (value, ...rest) {
        if (value && value.operation === 'window.startMove') { asked.push(value.operation); throw new Error('recorded, not sent'); }
        return stringify.call(JSON, value, ...rest);
      };
      const press = (element) => {
        const before = asked.length;
        element.dispatchEvent(new MouseEvent('mousedown', { button: 0, detail: 1, bubbles: true, cancelable: true, composed: true }));
        return asked.length > before;
      };
      try {
        const header = document.querySelector('header');
        return { header: press(header), grip: press(header.querySelector('svg path')), title: press(header.querySelector('span')), button: press(document.querySelector('footer button')) };
      } finally {
        JSON.stringify = stringify;
      }
    })()`);
    expect(startsMove).toEqual({ header: true, grip: true, title: true, button: false });

    // The user puts it somewhere else; after a leave and a new join it opens there.
    const id = await overlayWindowId();
    await run('xdotool', ['windowmove', id, '300', '420'], world.displayEnv);
    await waitFor('the overlay moved', async () => (await screenPosition(id)).x === 300, WAIT);
    await overlay.press('button', 'Sair da chamada');
    await waitFor('the overlay window closed', async () => (await windowLabels()).length === 1, WAIT);
    await main.press('button', 'Entrar na chamada');
    await overlayShowing('Kivoro · lounge');
    expect(await screenPosition(await overlayWindowId())).toEqual({ x: 300, y: 420 });
    await main.press('button', 'Sair da chamada');
    await waitFor('the overlay window closed', async () => (await windowLabels()).length === 1, WAIT);
  }, 180_000);
});
