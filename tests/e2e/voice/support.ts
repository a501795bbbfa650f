// Voice helpers on top of the shared harness: a community with a voice channel, a tone for the
// fake microphone, joining through the screen, and what the page's remote audio really carries.
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import type { TestUser } from '../harness';
import { rail, sidebar } from '../communities/screens';
import { seedCommunity } from '../messaging/support';

export async function seedVoiceCommunity(owner: TestUser, members: TestUser[], name: string, channel = 'sala') {
  const community = await seedCommunity(owner, members, name, []);
  const row = await owner.client.from('channels').insert({ server_id: community.id, name: channel, kind: 'voice' }).select('id').single();
  if (row.error) throw new Error(`voice channel: ${row.error.message}`);
  return { ...community, voiceChannelId: (row.data as { id: string }).id, voiceChannel: channel };
}

/**
 * A looping speech-like sound (16-bit mono WAV): a pitch gliding between 200 and 600 Hz, pulsed
 * four times a second, so the fake microphone talks all the time instead of beeping and the
 * capture's noise suppression does not take it for steady noise.
 */
export async function writeToneFile(folder: string, seconds = 2, rate = 48_000): Promise<string> {
  const samples = seconds * rate;
  const data = Buffer.alloc(samples * 2);
  let phase = 0;
  for (let i = 0; i < samples; i++) {
    const t = i / rate;
    phase += (2 * Math.PI * (400 + 200 * Math.sin(2 * Math.PI * 0.7 * t))) / rate;
    const envelope = 0.55 + 0.45 * Math.sin(2 * Math.PI * 4 * t);
    data.writeInt16LE(Math.round(Math.sin(phase) * envelope * 0.8 * 32767), i * 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  const file = join(folder, 'tone.wav');
  await writeFile(file, Buffer.concat([header, data]));
  return file;
}

export const fakeMicrophoneArgs = (toneFile: string) => [`--use-file-for-fake-audio-capture=${toneFile}`];

export async function openVoiceChannel(page: Page, community: string, channel: string): Promise<void> {
  await rail(page).getByRole('button', { name: community, exact: true }).click();
  await sidebar(page).getByRole('button', { name: channel }).first().click();
}

export async function joinVoice(page: Page, community: string, channel: string): Promise<void> {
  await openVoiceChannel(page, community, channel);
  await page.getByRole('button', { name: 'Entrar na chamada' }).click();
  await page.getByText('Voz conectada').waitFor();
}

export const room = (page: Page) => page.getByRole('region', { name: 'Sala de voz' });
export const tile = (page: Page, name: string) => room(page).getByRole('listitem', { name, exact: true });

/**
 * Runs in the page: the loudest RMS level each remote audio element carried over `duration` ms,
 * measured with the test's own analysers (keyed by the peer's user id), and whether it is muted.
 * Voice channels mark their elements with `data-voice-peer`, direct calls with `data-call-peer`.
 */
export async function probeRemoteAudio(duration: number, attribute = 'data-voice-peer'): Promise<Record<string, { level: number; muted: boolean }>> {
  const context = new AudioContext();
  await context.resume().catch(() => {});
  const elements = [...document.querySelectorAll<HTMLAudioElement>(`audio[${attribute}]`)];
  const probes = elements.map((element) => {
    const analyser = context.createAnalyser();
    analyser.fftSize = 512;
    context.createMediaStreamSource(element.srcObject as MediaStream).connect(analyser);
    return { id: element.getAttribute(attribute)!, muted: element.muted, analyser, level: 0 };
  });
  const samples = new Uint8Array(512);
  const end = performance.now() + duration;
  while (performance.now() < end) {
    for (const probe of probes) {
      probe.analyser.getByteTimeDomainData(samples);
      let sum = 0;
      for (const b of samples) sum += ((b - 128) / 128) ** 2;
      probe.level = Math.max(probe.level, Math.sqrt(sum / samples.length));
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  await context.close();
  return Object.fromEntries(probes.map((p) => [p.id, { level: p.level, muted: p.muted }]));
}

export const remoteAudio = (page: Page, ms = 1500) => page.evaluate(probeRemoteAudio, ms);

/** The screen-share stage of the room: a button captioned with who is shown. */
export const stage = (page: Page) => room(page).getByRole('button', { name: /está compartilhando a tela$/ });
export const shareTabs = (page: Page) => room(page).getByRole('tablist', { name: 'Quem está compartilhando a tela' });

/**
 * Runs in the page: waits until the stage video presents a decoded frame and returns when that
 * happened (epoch ms) and the frame's size; rejects after `timeout` ms.
 */
export function stageFrame(timeout: number): Promise<{ at: number; width: number; height: number }> {
  return new Promise((done, fail) => {
    const start = performance.now();
    const look = () => {
      const video = document.querySelector<HTMLVideoElement>('section[aria-label="Sala de voz"] video');
      if (video) {
        video.requestVideoFrameCallback((now, meta) => done({ at: performance.timeOrigin + now, width: meta.width, height: meta.height }));
        return;
      }
      if (performance.now() - start > timeout) return fail(new Error('no stage video'));
      setTimeout(look, 5);
    };
    look();
  });
}
