// The voice path inside the host: microphone capture (Chromium's fake device), two peer connections with an
// audio track and a video transceiver, remote audio level through an audio element; screen capture of Xvfb
// only after the user agreed in the host's own dialog;
// capture kinds the host does not grant are refused.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Display, HostSession, answerDialog } from '../../harness/host-harness.mjs';

let display, host, main;

before(async () => {
  display = await Display.start();
  host = await HostSession.start({ display });
  main = await host.page('main');
});

after(async () => {
  await main?.close().catch(() => {});
  await host?.stop();
  await display?.stop();
});

test('two peer connections carry microphone audio whose remote level is above zero', async () => {
  const result = await main.evaluate(`(async () => {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    const a = new RTCPeerConnection();
    const b = new RTCPeerConnection();
    a.onicecandidate = (e) => e.candidate && b.addIceCandidate(e.candidate);
    b.onicecandidate = (e) => e.candidate && a.addIceCandidate(e.candidate);
    for (const track of stream.getTracks()) a.addTrack(track, stream);
    a.addTransceiver('video');
    const remote = new Promise((resolve) => { b.ontrack = (e) => { if (e.track.kind === 'audio') resolve(e.streams[0] || new MediaStream([e.track])); }; });
    const connected = new Promise((resolve) => { a.onconnectionstatechange = () => a.connectionState === 'connected' && resolve(); });
    await a.setLocalDescription(await a.createOffer());
    await b.setRemoteDescription(a.localDescription);
    await b.setLocalDescription(await b.createAnswer());
    await a.setRemoteDescription(b.localDescription);
    await connected;
    const remoteStream = await remote;
    const audio = new Audio();
    audio.srcObject = remoteStream;
    await audio.play();
    const context = new AudioContext();
    const analyser = context.createAnalyser();
    context.createMediaStreamSource(remoteStream).connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    let peak = 0;
    for (let i = 0; i < 60 && peak === 0; i++) {
      await new Promise((r) => setTimeout(r, 50));
      analyser.getFloatTimeDomainData(samples);
      for (const s of samples) peak = Math.max(peak, Math.abs(s));
    }
    const transceivers = a.getTransceivers().map((t) => t.receiver.track.kind);
    for (const track of stream.getTracks()) track.stop();
    a.close(); b.close(); await context.close();
    return { state: 'connected', peak, transceivers, contextState: context.state };
  })()`);
  assert.ok(result.peak > 0, `remote audio peak ${result.peak}`);
  assert.deepEqual(result.transceivers.sort(), ['audio', 'video']);
});

// The page's share request waits on the host's own dialog: nothing is captured before the answer.
for (const { answer, key, expected } of [
  { answer: 'Cancelar (Esc)', key: 'Escape', expected: { rejected: 'NotAllowedError' } },
  { answer: 'Compartilhar (Enter)', key: 'Return', expected: { value: { width: 1280, height: 1024 } } },
]) {
  test(`screen capture asks first; "${answer}" in the host's dialog answers ${JSON.stringify(expected)}`, async () => {
    await main.evaluate(`window.__shareAnswer = (async () => {
      const stream = await navigator.mediaDevices.getDisplayMedia({ video: true });
      const video = document.createElement('video');
      video.muted = true;
      video.srcObject = stream;
      await video.play();
      await new Promise((resolve) => video.requestVideoFrameCallback(resolve));
      const result = { width: video.videoWidth, height: video.videoHeight };
      for (const track of stream.getTracks()) track.stop();
      return result;
    })().then((value) => ({ value }), (e) => ({ rejected: e.name }));
    window.__shareSettled = false;
    window.__shareAnswer.then(() => { window.__shareSettled = true; });
    true`);
    const settledBeforeAnswer = () => main.evaluate('window.__shareSettled');
    await answerDialog(display, 'Compartilhar a tela', key, { beforeAnswer: async () => assert.equal(await settledBeforeAnswer(), false) });
    assert.deepEqual(await main.evaluate('window.__shareAnswer'), expected);
  });
}

test('capture the host does not grant is refused', async () => {
  const camera = await main.settle(`navigator.mediaDevices.getUserMedia({ video: true }).then(() => 'granted', (e) => Promise.reject(e.name))`);
  assert.deepEqual(camera, { rejected: 'NotAllowedError' });
});
