// A whole voice session wired to fakes: the tests drive channels, connections and the microphone prompt.
import { vi } from 'vitest';
import { AudioControls, type MediaPlatform } from './audio-controls';
import { FakeAudioElement, FakeConnection, FakeTrack, FakeVoiceChannel, fakeStream, settle } from './fake-media';
import type { FrameScheduler } from './per-frame';
import { PeerMesh } from './peer-mesh';
import { AudioSettings, VoiceState } from './voice-state.svelte';
import { VoiceSession } from './voice-session';

export function fakeVoice(ownId = 'm', options: { frames?: FrameScheduler } = {}) {
  const state = new VoiceState();
  const settings = new AudioSettings();
  const channels: FakeVoiceChannel[] = [];
  const connections: FakeConnection[] = [];
  const audios: FakeAudioElement[] = [];
  const events: string[] = [];
  let contextsAsked = 0;
  /** Microphone prompts still open, oldest first; resolve or reject them from the test. */
  const prompts: { resolve(stream: MediaStream): void; reject(error: unknown): void; constraints: MediaTrackConstraints }[] = [];
  let user: { id: string; displayName: string } | null = { id: ownId, displayName: 'Eu' };

  const platform: MediaPlatform = {
    captureAudio: (constraints) => new Promise((resolve, reject) => prompts.push({ resolve, reject, constraints })),
    enumerateDevices: async () => [],
    createAudioContext: () => {
      contextsAsked++;
      return null;
    },
    setSinkId: () => null,
  };
  const log = vi.fn();
  let session!: VoiceSession;
  let mesh!: PeerMesh;
  const controls = new AudioControls({
    state,
    settings,
    platform,
    mesh: () => mesh,
    ownId: () => user?.id ?? null,
    trackPresence: () => void session.trackPresence(),
    playMuteTone: () => events.push('tone:mute'),
    frames: options.frames ?? null,
  });
  mesh = new PeerMesh({
    state,
    ownId: () => user?.id ?? null,
    hasChannel: () => session.hasChannel,
    iceServers: () => [{ urls: 'stun:s' }],
    deafened: () => state.deafened,
    signalsTo: (userId) => session.signalsTo(userId),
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
    applyOutputDevice: (element) => controls.applyOutputDevice(element),
    analyserFor: (stream) => controls.analyserFor(stream),
    streamOf: (track) => fakeStream(track as unknown as FakeTrack),
    forgetSpeaker: (id) => controls.forgetSpeaker(id),
    log,
  });
  session = new VoiceSession({
    state,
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
    controls,
    mesh,
    sounds: {
      voiceJoined: () => events.push('tone:joined'),
      voiceLeft: () => events.push('tone:left'),
      participantJoined: (url) => events.push(`chime:${url}`),
    },
  });

  /** Grants the open prompt with a fresh one-track stream and returns it. */
  const grant = () => {
    const stream = fakeStream();
    prompts.shift()!.resolve(stream);
    return stream;
  };
  return {
    state, settings, session, mesh, controls, channels, connections, audios, events, prompts, grant, log,
    signOut: () => (user = null),
    contextsAsked: () => contextsAsked,
    lastChannel: () => channels[channels.length - 1]!,
  };
}

/** A joined, connected session of `own` with the given other participants. */
export async function inCall(own: string, ...others: string[]) {
  const voice = fakeVoice(own);
  const joining = voice.session.join({ id: 'A', name: 'Sala' });
  await settle();
  voice.grant();
  await joining;
  const channel = voice.lastChannel();
  channel.status!('SUBSCRIBED');
  await settle();
  channel.sync(...[own, ...others].map((id) => ({ user_id: id, username: id })));
  await settle();
  return { voice, channel };
}

export { fakeStream };
