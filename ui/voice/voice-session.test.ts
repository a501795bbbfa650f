import { afterEach, describe, expect, it, vi } from 'vitest';
import { formatCallClock } from './call-clock';
import { settle, tracksOf } from './fake-media';
import { fakeStream, fakeVoice } from './fake-voice';
import { CHANNEL_FAILED_TEXT } from './voice-session';

afterEach(() => {
  vi.useRealTimers();
});

const A = { id: 'A', name: 'Sala A' };
const B = { id: 'B', name: 'Sala B' };

/** Joins and confirms the subscription: the session ends "connected". */
async function joined(voice: ReturnType<typeof fakeVoice>, target = A) {
  const joining = voice.session.join(target);
  await settle();
  const stream = voice.grant();
  await joining;
  voice.lastChannel().status!('SUBSCRIBED');
  await settle();
  return stream;
}

describe('joining and leaving', () => {
  it('shows the room at once, refreshes the relay before the prompt, and connects once the presence is tracked', async () => {
    vi.useFakeTimers();
    const voice = fakeVoice();
    const joining = voice.session.join(A);
    await vi.advanceTimersByTimeAsync(0);
    expect(voice.state).toMatchObject({ channelId: 'A', channelName: 'Sala A', communityId: 'S', connection: 'connecting' });
    expect(voice.events).toEqual(['relay']);
    voice.grant();
    await joining;
    const channel = voice.lastChannel();
    expect(channel.name).toBe('voice:A');
    expect(voice.state.elapsedSeconds).toBe(0);
    channel.status!('SUBSCRIBED');
    await vi.advanceTimersByTimeAsync(0);
    expect(channel.tracked).toEqual([{ user_id: 'm', username: 'Eu', muted: false, sharing: false }]);
    expect(voice.state.connection).toBe('connected');
    expect(voice.events).toEqual(['relay', 'tone:joined']);
    await vi.advanceTimersByTimeAsync(61_000);
    expect(formatCallClock(voice.state.elapsedSeconds)).toBe('01:01');
  });

  it('stops a stream granted after the user already left, and touches nothing else', async () => {
    const voice = fakeVoice();
    const joining = voice.session.join(A);
    await settle();
    await voice.session.leave();
    const late = voice.grant();
    await joining;
    expect(tracksOf(late).every((t) => t.stopped)).toBe(true);
    expect(voice.state).toMatchObject({ channelId: null, connection: 'idle', microphone: null });
    expect(voice.channels).toEqual([]);
  });

  it('joining B while connected in A leaves A first, with its tone and presence gone, before B starts', async () => {
    const voice = fakeVoice();
    const streamA = await joined(voice, A);
    const channelA = voice.lastChannel();
    const joiningB = voice.session.join(B);
    await settle();
    expect(voice.events).toEqual(['relay', 'tone:joined', 'tone:left', 'relay']);
    expect(channelA.steps).toEqual(['subscribe', 'untrack', 'unsubscribe']);
    expect(tracksOf(streamA).every((t) => t.stopped)).toBe(true);
    voice.grant();
    await joiningB;
    expect(voice.lastChannel().name).toBe('voice:B');
    // A's late status reports no longer count.
    channelA.status!('CHANNEL_ERROR');
    await settle();
    expect(voice.state).toMatchObject({ channelId: 'B', errorText: '' });
  });

  it('a refused microphone ends in "error" with the permission text and no channel', async () => {
    const voice = fakeVoice();
    const joining = voice.session.join(A);
    await settle();
    voice.prompts.shift()!.reject(Object.assign(new Error(), { name: 'NotAllowedError' }));
    await joining;
    expect(voice.state).toMatchObject({ channelId: null, channelName: '', connection: 'error' });
    expect(voice.state.errorText).toContain('a permissão foi negada');
    expect(voice.channels).toEqual([]);
    voice.session.channelSelected();
    expect(voice.state).toMatchObject({ connection: 'idle', errorText: '' });
  });

  it('a channel error or time-out tears the session down (tone included) and shows the connection text', async () => {
    for (const status of ['CHANNEL_ERROR', 'TIMED_OUT']) {
      const voice = fakeVoice();
      await joined(voice);
      voice.lastChannel().status!(status);
      await settle();
      expect(voice.state).toMatchObject({ connection: 'error', errorText: CHANNEL_FAILED_TEXT, channelId: null, participants: [] });
      expect(voice.events.at(-1)).toBe('tone:left');
    }
  });

  it('leaving with the socket down resets the session at once; the untrack finishes behind it', async () => {
    const voice = fakeVoice();
    await joined(voice);
    const channelA = voice.lastChannel();
    const release = channelA.holdLeave();
    let done = false;
    void voice.session.leave().then(() => (done = true));
    expect(voice.state).toMatchObject({ connection: 'idle', channelId: null, participants: [], microphone: null });
    expect(voice.events.at(-1)).toBe('tone:left');
    release();
    await settle();
    expect([done, channelA.steps]).toEqual([true, ['subscribe', 'untrack', 'unsubscribe']]);
  });

  it('a join made while the last leave still waits on the socket stays joined when that leave completes', async () => {
    const voice = fakeVoice();
    await joined(voice, A);
    const channelA = voice.lastChannel();
    const release = channelA.holdLeave();
    void voice.session.leave();
    const joiningB = voice.session.join(B);
    await settle();
    const streamB = voice.grant();
    await joiningB;
    voice.lastChannel().status!('SUBSCRIBED');
    await settle();
    release();
    await settle();
    expect(voice.state).toMatchObject({ channelId: 'B', connection: 'connected', microphone: streamB });
    expect(tracksOf(streamB).some((t) => t.stopped)).toBe(false);
    expect(voice.events.filter((e) => e === 'tone:left')).toHaveLength(1);
    voice.session.toggleMute();
    expect(voice.state.muted).toBe(true);
  });

  it('rejoining the same channel waits until its old channel has left before opening it again', async () => {
    const voice = fakeVoice();
    let left!: () => void;
    const gate = new Promise<void>((resolve) => (left = resolve));
    await joined(voice, A);
    const open = voice.session['deps'].openChannel;
    voice.session['deps'].openChannel = async (name, key) => {
      await gate;
      return open(name, key);
    };
    const joining = voice.session.join(A);
    await settle();
    voice.grant();
    await settle();
    expect(voice.channels).toHaveLength(1);
    left();
    await joining;
    expect(voice.channels).toHaveLength(2);
  });

  it('a join replaced while the relay list is fetched never asks for the microphone', async () => {
    const voice = fakeVoice();
    const fetches: (() => void)[] = [];
    voice.session['deps'].refreshRelay = () => new Promise<void>((resolve) => fetches.push(resolve));
    const first = voice.session.join(A);
    const second = voice.session.join(B);
    fetches.forEach((done) => done());
    await settle();
    expect(voice.prompts).toHaveLength(1);
    voice.grant();
    await Promise.all([first, second]);
    expect(voice.channels.map((c) => c.name)).toEqual(['voice:B']);
  });

  it('a mute made while the microphone prompt is open holds on the capture it brings', async () => {
    const voice = fakeVoice();
    const joining = voice.session.join(A);
    await settle();
    voice.session.toggleMute();
    const stream = voice.grant();
    await joining;
    expect([voice.state.muted, tracksOf(stream)[0]!.enabled]).toEqual([true, false]);
  });

  it('does nothing without a signed-in user, and leave is safe when nothing is joined', async () => {
    const voice = fakeVoice();
    voice.signOut();
    await voice.session.join(A);
    await voice.session.leave();
    expect(voice.state.connection).toBe('idle');
    expect(voice.events).toEqual([]);
  });
});

describe('presence', () => {
  it('chimes once per update with newcomers while connected, never for the own entry or while connecting', async () => {
    const voice = fakeVoice();
    const joining = voice.session.join(A);
    await settle();
    voice.grant();
    await joining;
    const channel = voice.lastChannel();
    channel.sync({ user_id: 'm', username: 'Eu' }, { user_id: 'x', username: 'Xavier' });
    expect(voice.events.filter((e) => e.startsWith('chime'))).toEqual([]);
    channel.status!('SUBSCRIBED');
    await settle();
    channel.sync({ user_id: 'm', username: 'Eu' }, { user_id: 'x', username: 'Xavier' }, { user_id: 'y', username: 'Yara' }, { user_id: 'z', username: 'Zuleica' });
    channel.sync({ user_id: 'm', username: 'Eu' }, { user_id: 'x', username: 'Xavier' });
    expect(voice.events.filter((e) => e.startsWith('chime'))).toEqual(['chime:https://x/join.ogg']);
  });

  it('a presence leave removes the peer only when the user has no entry left (a re-track keeps the call)', async () => {
    const voice = fakeVoice('m');
    await joined(voice);
    const channel = voice.lastChannel();
    channel.sync({ user_id: 'm', username: 'Eu' }, { user_id: 'z', username: 'Zé' });
    const first = voice.mesh.peers.get('z')!.link.pc;
    // Zé muted: the newer entry is still there beside the reported old one.
    channel.presence = { m: [{ user_id: 'm', username: 'Eu' }], z: [{ user_id: 'z', username: 'Zé', muted: true }] };
    channel.presenceHandlers.get('leave')!([{ user_id: 'z' }, { user_id: 'm' }]);
    expect(voice.mesh.peers.get('z')!.link.pc).toBe(first);
    expect(voice.state.participants[1]).toMatchObject({ user_id: 'z', muted: true });
    channel.presence = { m: [{ user_id: 'm', username: 'Eu' }] };
    channel.presenceHandlers.get('leave')!([{ user_id: 'z' }]);
    expect(voice.mesh.peers.has('z')).toBe(false);
    expect(voice.state.participants.map((p) => p.user_id)).toEqual(['m']);
  });
});

describe('controls during a call', () => {
  it('mute and unmute both play the tone, announce the flag and switch the track', async () => {
    const voice = fakeVoice();
    const stream = await joined(voice);
    const [track] = tracksOf(stream);
    voice.session.toggleMute();
    await settle();
    expect(track!.enabled).toBe(false);
    expect(voice.lastChannel().tracked.at(-1)).toMatchObject({ muted: true });
    voice.session.toggleDeafen();
    voice.session.toggleDeafen();
    expect(voice.state).toMatchObject({ muted: true, deafened: false });
    voice.session.toggleMute();
    await settle();
    expect(track!.enabled).toBe(true);
    expect(voice.events.filter((e) => e === 'tone:mute')).toHaveLength(2);
  });

  it('push-to-talk opens the track only while held, and leave resets every flag', async () => {
    const voice = fakeVoice();
    const [track] = tracksOf(await joined(voice));
    voice.controls.togglePtt();
    expect(track!.enabled).toBe(false);
    voice.session.pttPress();
    expect(track!.enabled).toBe(true);
    voice.session.pttRelease();
    expect(track!.enabled).toBe(false);
    // A new key while the old one is held: nothing counts as held, and the track closes.
    voice.session.pttPress();
    voice.controls.setKey('KeyV');
    expect([voice.state.pttHeld, track!.enabled, voice.settings.pttKey]).toEqual([false, false, 'KeyV']);
    voice.session.pttPress();
    voice.session.toggleMute();
    await voice.session.leave();
    expect(voice.state).toMatchObject({ muted: false, deafened: false, pttHeld: false, elapsedSeconds: 0 });
  });

  it('re-acquiring replaces the audio track on every peer without renegotiating and stops the old capture', async () => {
    const voice = fakeVoice('m');
    const old = await joined(voice);
    voice.lastChannel().sync({ user_id: 'm', username: 'Eu' }, { user_id: 'z', username: 'Zé' });
    await settle();
    const pc = voice.connections[0]!;
    const steps = pc.steps.length;
    voice.controls.chooseInput('usb');
    await settle();
    expect(voice.prompts[0]!.constraints.deviceId).toEqual({ exact: 'usb' });
    const fresh = voice.grant();
    await settle();
    expect(pc.senders[0]!.track).toBe(fresh.getAudioTracks()[0]);
    expect(pc.steps.length).toBe(steps);
    expect(tracksOf(old).every((t) => t.stopped)).toBe(true);
    expect(voice.state).toMatchObject({ microphone: fresh, reacquiring: false });
  });

  it.each([
    ['left', async () => {}],
    [
      'left and joined again',
      async (voice: ReturnType<typeof fakeVoice>) => {
        const joining = voice.session.join(B);
        await settle();
        voice.grant();
        await joining;
      },
    ],
  ])('a re-acquisition that finishes after the session %s stops its capture and touches nothing', async (_, after) => {
    const voice = fakeVoice();
    await joined(voice);
    voice.controls.toggleNoiseSuppression();
    await settle();
    const reacquiring = voice.prompts.shift()!;
    void voice.session.leave();
    await after(voice);
    await settle();
    const current = voice.state.microphone;
    const contexts = voice.contextsAsked();
    const late = fakeStream();
    reacquiring.resolve(late);
    await settle();
    expect(tracksOf(late).every((t) => t.stopped)).toBe(true);
    expect(voice.state.microphone).toBe(current);
    expect(voice.contextsAsked()).toBe(contexts);
  });

  it('a failed re-acquisition keeps the old capture and shows its text', async () => {
    const voice = fakeVoice();
    const old = await joined(voice);
    voice.controls.toggleEchoCancellation();
    await settle();
    voice.prompts.shift()!.reject(Object.assign(new Error(), { name: 'NotReadableError' }));
    await settle();
    expect(voice.state.microphone).toBe(old);
    expect(voice.state.errorText).toContain('outro programa');
    expect(tracksOf(old).some((t) => t.stopped)).toBe(false);
  });
});

describe('call clock text', () => {
  it.each([
    [0, '00:00'],
    [465, '07:45'],
    [6000, '100:00'],
    [-3, '00:00'],
  ])('%i s → %s', (seconds, text) => expect(formatCallClock(seconds)).toBe(text));
});
