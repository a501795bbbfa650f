// The host's own engine switches: the audio service runs inside the host process (a page's first sound
// starts no helper process, so audio and voice joins do not wait for one), and switches given in
// QTWEBENGINE_CHROMIUM_FLAGS, a --disable-features list included, still apply.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Display, HostSession, descendantsOf } from '../../harness/host-harness.mjs';

let display;

before(async () => {
  display = await Display.start();
});

after(async () => {
  await display?.stop();
});

const commandLine = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').join(' ');
  } catch {
    return '';
  }
};

// Plays a tone until the context runs, and gathers one candidate without a microphone grant (where the engine
// hides local addresses behind .local names unless told otherwise).
const SOUND_AND_CANDIDATE = `(async () => {
  const context = new AudioContext();
  const tone = context.createOscillator();
  tone.connect(context.destination);
  tone.start();
  const from = context.currentTime;
  while (context.currentTime <= from) await new Promise((r) => setTimeout(r, 20));
  const pc = new RTCPeerConnection();
  pc.addTransceiver('audio');
  const candidate = new Promise((r) => { pc.onicecandidate = (e) => e.candidate && r(e.candidate.address ?? ''); });
  await pc.setLocalDescription(await pc.createOffer());
  const address = await candidate;
  pc.close();
  return { state: context.state, hidden: address.endsWith('.local') };
})()`;

for (const { given, hidden } of [
  { given: '--use-fake-device-for-media-stream', hidden: true },
  { given: '--use-fake-device-for-media-stream --disable-features=WebRtcHideLocalIpsWithMdns', hidden: false },
]) {
  test(`with "${given}" given, sound plays with no audio helper process and the given switches apply`, async () => {
    const host = await HostSession.start({ display, env: { QTWEBENGINE_CHROMIUM_FLAGS: given } });
    try {
      const main = await host.page('main');
      assert.deepEqual(await main.evaluate(SOUND_AND_CANDIDATE), { state: 'running', hidden });
      await main.close();
      const helpers = descendantsOf(host.pid()).map(commandLine);
      assert.ok(helpers.length > 0, 'the engine has helper processes');
      assert.deepEqual(helpers.filter((line) => line.includes('AudioService')), []);
    } finally {
      await host.stop();
    }
  });
}
