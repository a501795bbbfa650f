// The voice path inside the host: microphone capture (Chromium's fake device), two peer connections with an
// audio track and a video transceiver, remote audio level through an audio element; screen capture of Xvfb;
// capture kinds the host does not grant are refused.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Display, HostSession } from '../../harness/host-harness.mjs';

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

test('getDisplayMedia delivers frames of the Xvfb screen', async () => {
  const frame = await main.evaluate(`(async () => {
    const stream = await navigator.mediaDevices.getDisplayMedia({ video: true });
    const video = document.createElement('video');
    video.muted = true;
    video.srcObject = stream;
    await video.play();
    await new Promise((resolve) => video.requestVideoFrameCallback(resolve));
    const result = { width: video.videoWidth, height: video.videoHeight };
    for (const track of stream.getTracks()) track.stop();
    return result;
  })()`);
  assert.deepEqual(frame, { width: 1280, height: 1024 });
});

test('capture the host does not grant is refused', async () => {
  const camera = await main.settle(`navigator.mediaDevices.getUserMedia({ video: true }).then(() => 'granted', (e) => Promise.reject(e.name))`);
  assert.deepEqual(camera, { rejected: 'NotAllowedError' });
});
