// A whole voice session wired to fakes: the tests drive channels, connections and the microphone prompt.
import { vi } from 'vitest';
import { AudioControls } from './audio-controls';
import { AudioPanel, AudioSettings } from './audio-settings.svelte';
import { FakeAudioElement, FakeConnection, FakeTrack, FakeVoiceChannel, fakeStream, settle } from './fake-media';
import type { MediaPlatform } from './microphone';
import type { FrameScheduler } from './per-frame';
import { DEFAULT_PTT_KEY } from './push-to-talk';
import type { CaptureDisplay } from './screen-share';
import { VoiceState } from './voice-state.svelte';
import { VoiceSession } from './voice-session';

export function fakeVoice(ownId = 'm', options: { frames?: FrameScheduler; captureDisplay?: CaptureDisplay | null } = {}) {
  const state = new VoiceState();
  const settings = new AudioSettings(DEFAULT_PTT_KEY);
  const panel = new AudioPanel();
  const channels: FakeVoiceChannel[] = [];
  const connections: FakeConnection[] = [];
  const audios: FakeAudioElement[] = [];
  const events: string[] = [];
  let contextsAsked = 0;
  /** Microphone prompts still open, oldest first; resolve or reject them from the test. */
  const prompts: { resolve(stream: MediaStream): void; reject(error: unknown): void; constraints: MediaTrackConstraints }[] = [];
  let user: { id: string; displayName: string } | null = { id: ownId, displayName: 'Eu' };

  const media: MediaPlatform = {
    captureAudio: (constraints) => new Promise((resolve, reject) => prompts.push({ resolve, reject, constraints })),
    enumerateDevices: async () => [],
    createAudioContext: () => {
      contextsAsked++;
      return null;
    },
    setSinkId: () => null,
  };
  const log = vi.fn();
  const session = new VoiceSession({
    state,
    settings,
    media,
    peers: {
      iceServers: () => [{ urls: 'stun:s' }],
      createConnection: (config) => {
        const pc = new FakeConnection(config);
        connections.push(pc);
        return pc;
      },
      createAudioElement: () => {
        const audio = new FakeAudioElement();
        audios.push(audio);
        return audio;
      },
      streamOf: (track) => fakeStream(track as unknown as FakeTrack),
      log,
    },
    captureDisplay: options.captureDisplay ?? null,
    user: () => user,
    selectedCommunityId: () => 'S',
    joinSoundUrl: (communityId) => (communityId === 'S' ? 'https://x/join.ogg' : null),
    openChannel: async (name) => {
      const channel = new FakeVoiceChannel(name);
      channels.push(channel);
      return channel;
    },
    refreshRelay: async () => {
      events.push('relay');
    },
    enumerateDevices: () => {},
    sounds: {
      voiceJoined: () => events.push('tone:joined'),
      voiceLeft: () => events.push('tone:left'),
      participantJoined: (url) => events.push(`chime:${url}`),
      mute: () => events.push('tone:mute'),
    },
    frames: options.frames ?? null,
  });
  const controls = new AudioControls({
    settings,
    panel,
    platform: media,
    reacquiring: () => state.reacquiring,
    events: session.controlEvents,
  });

  /** Grants the open prompt with a fresh one-track stream and returns it. */
  const grant = () => {
    const stream = fakeStream();
    prompts.shift()!.resolve(stream);
    return stream;
  };
  return {
    ownId, state, settings, panel, session, mesh: session.mesh, controls, channels, connections, audios, events, prompts, grant, log,
    signOut: () => (user = null),
    contextsAsked: () => contextsAsked,
    lastChannel: () => channels[channels.length - 1]!,
  };
}

/** Joins channel A as a connected session with the given other participants; returns its channel. */
export async function joinCall(voice: ReturnType<typeof fakeVoice>, ...others: string[]) {
  const joining = voice.session.join({ id: 'A', name: 'Sala' });
  await settle();
  voice.grant();
  await joining;
  const channel = voice.lastChannel();
  channel.status!('SUBSCRIBED');
  await settle();
  channel.sync(...[voice.ownId, ...others].map((id) => ({ user_id: id, username: id })));
  await settle();
  return channel;
}

/** A joined, connected session of `own` with the given other participants. */
export async function inCall(own: string, ...others: string[]) {
  const voice = fakeVoice(own);
  const channel = await joinCall(voice, ...others);
  return { voice, channel };
}

export { fakeStream };
