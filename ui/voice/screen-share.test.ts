import { describe, expect, it } from 'vitest';
import { FakeTrack, fakeStream, settle, tracksOf } from './fake-media';
import { fakeVoice, joinCall } from './fake-voice';
import { CAPTURE_FAILED_TEXT, NO_DISPLAY_CAPTURE_TEXT, type CaptureDisplay } from './screen-share';

/** A connected session of 'a' with 'b' and 'c', and a share whose picker the test answers. */
async function sharingWorld(capture: CaptureDisplay | null | 'prompt' = 'prompt') {
  const pickers: { resolve(stream: MediaStream): void; reject(error: unknown): void }[] = [];
  const voice = fakeVoice('a', {
    captureDisplay: capture === 'prompt' ? () => new Promise((resolve, reject) => pickers.push({ resolve, reject })) : capture,
  });
  const channel = await joinCall(voice, 'b', 'c');
  const share = voice.session.screenShare;
  const senders = () => [...voice.mesh.peers.values()].map((p) => p.shareSender!.track);
  const lastPresence = () => channel.tracked[channel.tracked.length - 1];
  return { voice, channel, share, pickers, senders, lastPresence };
}

async function started(world: Awaited<ReturnType<typeof sharingWorld>>) {
  const starting = world.share.start();
  await settle();
  const screen = new FakeTrack('video');
  const capture = fakeStream(screen);
  world.pickers.shift()!.resolve(capture);
  await starting;
  return { screen, capture };
}

describe('starting and stopping a share', () => {
  it('puts the track on every peer without renegotiating, announces it, and takes it off again', async () => {
    const world = await sharingWorld();
    const offersBefore = world.channel.sent.length;
    const { screen, capture } = await started(world);
    expect(world.voice.state).toMatchObject({ sharing: true, localScreen: capture });
    expect(world.senders()).toEqual([screen, screen]);
    expect(world.lastPresence()).toMatchObject({ sharing: true });

    await world.share.toggle();
    expect(world.voice.state).toMatchObject({ sharing: false, localScreen: null });
    expect(world.senders()).toEqual([null, null]);
    expect(screen.stopped).toBe(true);
    expect(world.lastPresence()).toMatchObject({ sharing: false });
    expect(world.channel.sent.length).toBe(offersBefore);
  });

  it('the platform stop control ends the share like the button; a stale capture ending does nothing', async () => {
    const world = await sharingWorld();
    const first = await started(world);
    first.screen.end();
    await settle();
    expect(world.voice.state.sharing).toBe(false);
    expect(world.lastPresence()).toMatchObject({ sharing: false });

    const second = await started(world);
    first.screen.end();
    await settle();
    expect(world.voice.state).toMatchObject({ sharing: true, localScreen: second.capture });
  });

  it('a replacement failing on one peer leaves the others sharing', async () => {
    const world = await sharingWorld();
    const [b] = world.voice.mesh.peers.values();
    (b!.shareSender as unknown as { replaceTrack: (t: unknown) => Promise<void> }).replaceTrack = async () => {
      throw new Error('closed');
    };
    const { screen } = await started(world);
    expect(world.senders()).toEqual([null, screen]);
    expect(world.voice.state.sharing).toBe(true);
  });

  it('does nothing outside a voice channel', async () => {
    const world = await sharingWorld();
    await world.voice.session.leave();
    await world.share.start();
    expect(world.pickers).toHaveLength(0);
  });
});

describe('failures and late captures', () => {
  it.each([
    ['NotAllowedError', ''],
    ['AbortError', ''],
    ['NotReadableError', CAPTURE_FAILED_TEXT],
    [undefined, CAPTURE_FAILED_TEXT],
  ])('a capture failing with %s shows %j', async (name, text) => {
    const world = await sharingWorld();
    world.voice.state.shareError = 'old';
    const starting = world.share.start();
    await settle();
    world.pickers.shift()!.reject(name ? Object.assign(new Error('x'), { name }) : 'weird');
    await starting;
    expect(world.voice.state).toMatchObject({ shareError: text, sharing: false });
  });

  it('without display capture says so', async () => {
    const world = await sharingWorld(null);
    await world.share.start();
    expect(world.voice.state.shareError).toBe(NO_DISPLAY_CAPTURE_TEXT);
  });

  it('leaving while the picker is open stops the capture when it arrives, even after joining elsewhere', async () => {
    for (const rejoin of [false, true]) {
      const world = await sharingWorld();
      const starting = world.share.start();
      await settle();
      await world.voice.session.leave();
      if (rejoin) {
        const joining = world.voice.session.join({ id: 'B', name: 'Outra' });
        await settle();
        world.voice.grant();
        await joining;
      }
      const capture = fakeStream(new FakeTrack('video'));
      world.pickers.shift()!.resolve(capture);
      await starting;
      expect(tracksOf(capture).map((t) => t.stopped)).toEqual([true]);
      expect(world.voice.state.sharing).toBe(false);
    }
  });

  it('a capture without a video track is stopped and changes nothing', async () => {
    const world = await sharingWorld();
    const starting = world.share.start();
    await settle();
    const capture = fakeStream(new FakeTrack('audio'));
    world.pickers.shift()!.resolve(capture);
    await starting;
    expect(tracksOf(capture)[0]!.stopped).toBe(true);
    expect(world.voice.state.sharing).toBe(false);
  });

  it('leave stops the capture and clears the share without announcing it', async () => {
    const world = await sharingWorld();
    const { screen } = await started(world);
    world.voice.state.shareError = 'x';
    const announced = world.channel.tracked.length;
    await world.voice.session.leave();
    expect(screen.stopped).toBe(true);
    expect(world.voice.state).toMatchObject({ sharing: false, shareError: '', localScreen: null });
    expect(world.voice.state.remoteVideo.size).toBe(0);
    expect(world.channel.tracked.length).toBe(announced);
  });
});
