import { describe, expect, it } from 'vitest';
import { FakeConnection, FakeTrack, fakeStream, settle } from './fake-media';
import { fakeVoice, inCall } from './fake-voice';
import { RENEGOTIATION_FAILED_TEXT } from './peer-mesh';

const offer = { type: 'offer' as const, sdp: 'remote-offer' };
const answer = { type: 'answer' as const, sdp: 'remote-answer' };

describe('who offers', () => {
  it('only the smaller user id sends the first offer, with the connection options', async () => {
    const { voice, channel } = await inCall('b', 'a', 'c');
    expect([...voice.mesh.peers.keys()]).toEqual(['a', 'c']);
    expect(channel.sent.map((s) => [s.event, s.payload.to])).toEqual([['webrtc-offer', 'c']]);
    expect(channel.sent[0]!.payload).toMatchObject({ from: 'b', sdp: { type: 'offer' } });
    expect(voice.connections[0]!.config).toEqual({ iceServers: [{ urls: 'stun:s' }], bundlePolicy: 'max-bundle', rtcpMuxPolicy: 'require' });
    expect(voice.mesh.peers.get('a')!.link.polite).toBe(true);
    expect(voice.mesh.peers.get('c')!.link.polite).toBe(false);
    expect(voice.state.connecting).toEqual(['a', 'c']);
  });

  it('answers an offer addressed to it, and ignores ones for others', async () => {
    const { voice, channel } = await inCall('b', 'a');
    await voice.mesh.handleOffer({ from: 'a', to: 'x', sdp: offer });
    expect(channel.sent).toEqual([]);
    await voice.mesh.handleOffer({ from: 'a', to: 'b', sdp: offer });
    expect(channel.sent.map((s) => [s.event, s.payload.to, s.payload.sdp?.type])).toEqual([['webrtc-answer', 'a', 'answer']]);
  });

  it('connects only to participants: an offer whose sender has no presence yet waits for it, with its candidates', async () => {
    const { voice, channel } = await inCall('b', 'a');
    await voice.mesh.handleOffer({ from: 'q', to: 'b', sdp: offer });
    await voice.mesh.handleCandidate({ from: 'q', to: 'b', candidate: { candidate: 'q1' } });
    expect([voice.mesh.peers.has('q'), channel.sent]).toEqual([false, []]);
    channel.sync({ user_id: 'b' }, { user_id: 'a' }, { user_id: 'q' });
    await settle();
    const pc = voice.mesh.peers.get('q')!.link.pc as FakeConnection;
    expect(pc.steps.filter((step) => step !== 'createAnswer')).toEqual(['setRemote:offer', 'candidate:q1', 'setLocal:answer']);
    expect(channel.sent.map((s) => [s.event, s.payload.to])).toEqual([['webrtc-answer', 'q']]);
  });

  it('a sender who never shows up gets nothing, and leaving forgets what it sent', async () => {
    const { voice, channel } = await inCall('b', 'a');
    await voice.mesh.handleOffer({ from: 'q', to: 'b', sdp: offer });
    channel.sync({ user_id: 'b' }, { user_id: 'a' });
    await voice.session.leave();
    const again = await inCall('b', 'a', 'q');
    expect(again.channel.sent.filter((s) => s.event === 'webrtc-answer')).toEqual([]);
    expect([voice.mesh.peers.has('q'), channel.sent]).toEqual([false, []]);
  });
});

describe('candidates', () => {
  it('drops one without a record, queues until the remote description, then flushes in arrival order past a failure', async () => {
    const { voice } = await inCall('b', 'a');
    await voice.mesh.handleCandidate({ from: 'nobody', to: 'b', candidate: { candidate: 'c0' } });
    const pc = voice.connections[0]!;
    pc.failing.add('candidate:c2');
    for (const c of ['c1', 'c2', 'c3']) await voice.mesh.handleCandidate({ from: 'a', to: 'b', candidate: { candidate: c } });
    expect(pc.added).toEqual([]);
    await voice.mesh.handleOffer({ from: 'a', to: 'b', sdp: offer });
    expect(pc.steps.filter((s) => s.startsWith('candidate') || s.startsWith('setRemote') || s === 'createAnswer')).toEqual([
      'setRemote:offer', 'candidate:c1', 'candidate:c2', 'candidate:c3', 'createAnswer',
    ]);
    expect(voice.mesh.peers.get('a')!.link.pending).toEqual([]);
    await voice.mesh.handleCandidate({ from: 'a', to: 'b', candidate: { candidate: 'c4' } });
    expect(pc.added.map((c) => c.candidate)).toEqual(['c1', 'c3', 'c4']);
  });

  it('applies an answer only in "have-local-offer", then flushes', async () => {
    const { voice } = await inCall('a', 'b');
    const pc = voice.connections[0]!;
    await voice.mesh.handleCandidate({ from: 'b', to: 'a', candidate: { candidate: 'early' } });
    await voice.mesh.handleAnswer({ from: 'b', to: 'a', sdp: answer });
    expect(pc.steps.slice(-2)).toEqual(['setRemote:answer', 'candidate:early']);
    await voice.mesh.handleAnswer({ from: 'b', to: 'a', sdp: answer });
    expect(pc.steps.filter((s) => s === 'setRemote:answer')).toHaveLength(1);
  });
});

describe('offer collisions', () => {
  it.each([
    ['polite side (greater id) rolls back and answers', 'b', 'a', ['setLocal:rollback', 'setRemote:offer'], 1, 'have-local-offer'],
    ['impolite side (smaller id) ignores the incoming offer', 'a', 'b', [], 0, 'have-local-offer'],
    // The own offer is still being created: "stable", nothing to roll back.
    ['polite side still making its offer answers without a rollback', 'b', 'a', ['setRemote:offer', 'createAnswer'], 1, 'stable'],
  ] as const)('%s', async (_, own, other, steps, answers, signalingState: RTCSignalingState) => {
    const { voice, channel } = await inCall(own, other);
    const record = voice.mesh.peers.get(other)!;
    const pc = voice.connections[0]!;
    pc.signalingState = signalingState;
    record.link.makingOffer = true;
    const before = pc.steps.length;
    channel.sent.length = 0;
    await voice.mesh.handleOffer({ from: other, to: own, sdp: offer });
    expect(pc.steps.slice(before, before + steps.length)).toEqual(steps);
    expect(channel.sent.filter((s) => s.event === 'webrtc-answer')).toHaveLength(answers);
  });

  it('renegotiates only when ready and stable, one at a time, and reports a failure', async () => {
    const { voice, channel } = await inCall('b', 'a');
    const record = voice.mesh.peers.get('a')!;
    const pc = voice.connections[0]!;
    pc.onnegotiationneeded!();
    expect(pc.steps).toEqual([]);
    pc.reach('connected');
    expect(voice.state.connecting).toEqual([]);
    pc.onnegotiationneeded!();
    pc.onnegotiationneeded!();
    await settle();
    expect(channel.sent.filter((s) => s.event === 'webrtc-offer')).toHaveLength(1);
    expect(record.link.makingOffer).toBe(false);

    pc.signalingState = 'stable';
    pc.failing.add('createOffer');
    await voice.mesh.renegotiate('a', record);
    expect(voice.log).toHaveBeenCalledWith('[voz] renegociação falhou', 'a', expect.any(Error));
    expect(voice.state.errorText).toBe(RENEGOTIATION_FAILED_TEXT);
    expect(record.link.makingOffer).toBe(false);
  });

  it('a failed offer removes a connection that is not connected, but keeps a connected one', async () => {
    for (const [state, kept] of [['connecting', false], ['connected', true]] as const) {
      const { voice } = await inCall('b', 'a');
      const pc = voice.connections[0]!;
      pc.connectionState = state;
      pc.failing.add('setRemote:offer');
      await voice.mesh.handleOffer({ from: 'a', to: 'b', sdp: offer });
      expect(voice.log).toHaveBeenCalledWith('[voz] handleOffer falhou', 'a', expect.any(Error));
      expect(voice.mesh.peers.has('a')).toBe(kept);
    }
  });
});

describe('failures and removal', () => {
  it('repairs a failed connection twice per session, not a third time', async () => {
    const { voice } = await inCall('a', 'b');
    for (let failure = 1; failure <= 3; failure++) {
      voice.mesh.peers.get('b')!.link.pc === voice.connections.at(-1) || expect.fail('peer not recreated');
      (voice.connections.at(-1) as { reach(s: RTCPeerConnectionState): void }).reach('failed');
    }
    expect(voice.mesh.failureCount('b')).toBe(3);
    expect(voice.connections).toHaveLength(3);
    expect(voice.mesh.peers.has('b')).toBe(false);
    await voice.session.leave();
    expect(voice.mesh.failureCount('b')).toBe(0);
  });

  it('plays remote audio in its own element (deafen mutes it) and removal cleans everything up', async () => {
    const { voice } = await inCall('a', 'b');
    const pc = voice.connections[0]!;
    voice.session.toggleDeafen();
    const remote = fakeStream();
    pc.ontrack!({ track: remote.getTracks()[0]!, streams: [remote] });
    const video = new FakeTrack('video');
    const screen = fakeStream(video);
    pc.ontrack!({ track: video as unknown as MediaStreamTrack, streams: [screen] });
    const [audio] = voice.audios;
    expect(audio).toMatchObject({ srcObject: remote, muted: true });
    expect(audio!.play).toHaveBeenCalled();
    expect(voice.state.remoteVideo.get('b')).toBe(screen);
    voice.session.toggleDeafen();
    expect(audio!.muted).toBe(false);
    voice.state.speaking = ['a', 'b'];
    voice.mesh.remove('b');
    expect(pc.closed).toBe(true);
    expect(pc.ontrack).toBeNull();
    expect(audio).toMatchObject({ srcObject: null, removed: true });
    expect(voice.state.remoteVideo.has('b')).toBe(false);
    expect(voice.state.speaking).toEqual(['a']);
  });

  it('a screen track that ends removes only its own stream', async () => {
    const { voice } = await inCall('a', 'b');
    const pc = voice.connections[0]!;
    const first = new FakeTrack('video');
    const second = new FakeTrack('video');
    pc.ontrack!({ track: first as unknown as MediaStreamTrack, streams: [fakeStream(first)] });
    const newer = fakeStream(second);
    pc.ontrack!({ track: second as unknown as MediaStreamTrack, streams: [newer] });
    first.end();
    expect(voice.state.remoteVideo.get('b')).toBe(newer);
  });

  it('a screen track arriving without a stream is shown in one of its own', async () => {
    const { voice } = await inCall('a', 'b');
    const track = new FakeTrack('video');
    voice.connections[0]!.ontrack!({ track: track as unknown as MediaStreamTrack, streams: [] });
    expect(voice.state.remoteVideo.get('b')!.getVideoTracks()).toEqual([track]);
    track.end();
    expect(voice.state.remoteVideo.has('b')).toBe(false);
  });

  it('the answering side shares through the video line the offer brought, also when already sharing', async () => {
    for (const sharing of [false, true]) {
      const { voice } = await inCall('b', 'a');
      const screenTrack = new FakeTrack('video');
      if (sharing) voice.state.localScreen = fakeStream(screenTrack);
      const pc = voice.connections[0]!;
      await voice.mesh.handleOffer({ from: 'a', to: 'b', sdp: offer });
      await settle();
      const [own, offered] = pc.transceivers;
      expect(own!.stopped).toBe(true);
      expect(offered!.direction).toBe('sendrecv');
      expect(voice.mesh.peers.get('a')!.shareSender).toBe(offered!.sender);
      expect(offered!.sender.track).toBe(sharing ? screenTrack : null);
      // A later offer on the same connection keeps that sender.
      await voice.mesh.handleOffer({ from: 'a', to: 'b', sdp: offer });
      expect(voice.mesh.peers.get('a')!.shareSender).toBe(offered!.sender);
    }
  });

  it('a connection made while sharing gets the screen track at once', async () => {
    const voice = fakeVoice('a');
    const screenTrack = new FakeTrack('video');
    voice.state.localScreen = fakeStream(screenTrack);
    voice.state.microphone = fakeStream();
    const record = voice.mesh.create('b');
    await settle();
    expect(record.shareSender!.track).toBe(screenTrack);
  });
});
