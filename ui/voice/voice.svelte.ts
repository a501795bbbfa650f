// The page's one voice session, wired to the backend, the browser's media and the main screen.
// Started once when the main screen's voice parts first load; lives as long as the page.
import { account } from '../accounts/session.svelte';
import { onBeforeSignOut } from '../accounts/sign-out';
import { closeChannel, openChannel } from '../backend/channels';
import { settings } from '../backend/settings';
import { communities } from '../communities/main-screen-state.svelte';
import { sounds } from '../messaging/sounds.svelte';
import { AudioControls } from './audio-controls';
import { browserMediaPlatform, createPeerAudioElement, createPeerConnection, onDeviceChange } from './browser-media';
import { PeerMesh } from './peer-mesh';
import { readPttKey } from './push-to-talk';
import { RelayServers } from './relay-servers';
import { safeJoinSoundUrl } from './join-sound';
import { voiceChannel } from './voice-channel';
import { AudioSettings, VoiceState } from './voice-state.svelte';
import { VoiceSession } from './voice-session';
import { installPushToTalkKeys } from './window-keys';

export const voice = new VoiceState();
export const audioSettings = new AudioSettings();
audioSettings.pttKey = readPttKey();

const relay = new RelayServers(settings, (url) => fetch(url));
const ownId = () => account.userId ?? null;

let session!: VoiceSession;
let mesh!: PeerMesh;

export const audioControls = new AudioControls({
  state: voice,
  settings: audioSettings,
  platform: browserMediaPlatform(),
  mesh: () => mesh,
  ownId,
  trackPresence: () => void session.trackPresence(),
  playMuteTone: () => sounds.mute(),
});

mesh = new PeerMesh({
  state: voice,
  ownId,
  hasChannel: () => session.hasChannel,
  iceServers: () => relay.current,
  deafened: () => voice.deafened,
  send: (event, to, extra) => session.sendSignal(event, to, extra),
  createConnection: createPeerConnection,
  createAudioElement: createPeerAudioElement,
  applyOutputDevice: (element) => audioControls.applyOutputDevice(element),
  analyserFor: (stream) => audioControls.analyserFor(stream),
  forgetSpeaker: (userId) => audioControls.forgetSpeaker(userId),
  // The only console output of the voice code: negotiation failures.
  log: (message, ...details) => console.warn(message, ...details),
});

session = new VoiceSession({
  state: voice,
  user: () => {
    const id = ownId();
    return id ? { id, displayName: communities.myDisplayName } : null;
  },
  selectedCommunityId: () => communities.selectedServerId,
  joinSoundUrl: (communityId) => safeJoinSoundUrl(communities.communities.find((c) => c.id === communityId)?.join_sound_url),
  openChannel: (name, presenceKey) =>
    voiceChannel({ open: (n, key) => openChannel(n, { presenceKey: key }), remove: (c) => closeChannel(c) }, name, presenceKey),
  refreshRelay: () => relay.refresh(),
  controls: audioControls,
  mesh,
  sounds: {
    voiceJoined: () => sounds.voiceJoined(),
    voiceLeft: () => sounds.voiceLeft(),
    participantJoined: (url) => sounds.participantJoined(url),
  },
});

export const voiceSession = session;
export const peerMesh = mesh;

let started = false;

/** Installs the hooks, listeners and device list once for the page. */
export function startVoice(): void {
  if (started || typeof window === 'undefined') return;
  started = true;
  communities.hooks.channelClicked = () => session.channelSelected();
  communities.hooks.leaveVoiceIn = async (channelIds) => {
    if (voice.channelId && channelIds.includes(voice.channelId)) await session.leave();
  };
  onBeforeSignOut(() => session.leave());
  void audioControls.enumerateDevices();
  onDeviceChange(() => void audioControls.enumerateDevices());
  installPushToTalkKeys(window, voice, audioSettings, audioControls);
  window.addEventListener('pagehide', () => void session.leave());
}
