import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { inject, newPage } from '../harness';
import { REPO_ROOT } from '../harness/paths';
import { useToneBrowser } from './tone-browser';

const env = inject('kivoro');
const browser = useToneBrowser();

declare global {
  interface Window {
    __pc: RTCPeerConnection;
  }
}

/** A relay-only connection with the microphone on it; resolves with the complete local description. */
function relayOnlyDescription(page: Page, iceServers: RTCIceServer[], remote?: RTCSessionDescriptionInit) {
  return page.evaluate(
    async ({ iceServers, remote }) => {
      const pc = new RTCPeerConnection({ iceServers, iceTransportPolicy: 'relay' });
      window.__pc = pc;
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      for (const track of stream.getTracks()) pc.addTrack(track, stream);
      pc.ontrack = (event) => {
        const audio = document.createElement('audio');
        audio.srcObject = event.streams[0]!;
        audio.dataset.remote = '1';
        document.body.appendChild(audio);
        void audio.play();
      };
      const gathered = new Promise<void>((done) => {
        pc.onicegatheringstatechange = () => pc.iceGatheringState === 'complete' && done();
      });
      if (remote) {
        await pc.setRemoteDescription(remote);
        await pc.setLocalDescription(await pc.createAnswer());
      } else {
        await pc.setLocalDescription(await pc.createOffer());
      }
      await gathered;
      return pc.localDescription!.toJSON() as RTCSessionDescriptionInit;
    },
    { iceServers, remote },
  );
}

it('a relay-only pair through the local relay carries audio', async () => {
  const settings = JSON.parse(await readFile(join(REPO_ROOT, 'settings.json'), 'utf8')) as { relayApiKey: string };
  const answer = await fetch(`${env.backendUrl}/api/v1/turn/credentials?apiKey=${settings.relayApiKey}`);
  expect(answer.status).toBe(200);
  const iceServers = (await answer.json()) as RTCIceServer[];

  const [{ page: caller }, { page: callee }] = await Promise.all([newPage(browser()), newPage(browser())]);
  for (const page of [caller, callee]) await page.goto(env.appUrl);
  const offer = await relayOnlyDescription(caller, iceServers);
  expect(offer.sdp).toMatch(/typ relay/);
  expect(offer.sdp).not.toMatch(/typ host/);
  const reply = await relayOnlyDescription(callee, iceServers, offer);
  await caller.evaluate((sdp) => window.__pc.setRemoteDescription(sdp), reply);

  const report = await callee.evaluate(async () => {
    const pc = window.__pc;
    const deadline = performance.now() + 20_000;
    while (pc.connectionState !== 'connected' && performance.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    const audio = document.querySelector<HTMLAudioElement>('audio[data-remote]')!;
    const context = new AudioContext();
    await context.resume().catch(() => {});
    const analyser = context.createAnalyser();
    analyser.fftSize = 512;
    context.createMediaStreamSource(audio.srcObject as MediaStream).connect(analyser);
    const samples = new Uint8Array(512);
    let level = 0;
    for (let i = 0; i < 40; i++) {
      await new Promise((r) => setTimeout(r, 50));
      analyser.getByteTimeDomainData(samples);
      let sum = 0;
      for (const b of samples) sum += ((b - 128) / 128) ** 2;
      level = Math.max(level, Math.sqrt(sum / samples.length));
    }
    const stats = await pc.getStats();
    let localType = '';
    stats.forEach((entry) => {
      if (entry.type === 'candidate-pair' && entry.state === 'succeeded' && entry.nominated) localType = stats.get(entry.localCandidateId)?.candidateType ?? '';
    });
    return { state: pc.connectionState, level, localType };
  });
  expect(report).toMatchObject({ state: 'connected', localType: 'relay' });
  expect(report.level).toBeGreaterThan(0.03);
});
