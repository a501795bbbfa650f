// The page's one voice session, wired to the backend, the browser's media and the main screen.
// The main screen starts it with its navigation state and stops it when torn down.
import { account } from '../accounts/session.svelte';
import { onBeforeSignOut } from '../accounts/sign-out';
import { openRealtimeChannel } from '../backend/channels';
import { settings } from '../backend/settings';
import { sounds } from '../messaging/sounds.svelte';
import { AudioControls } from './audio-controls';
import { browserDisplayCapture, browserMediaPlatform, createPeerAudioElement, createPeerConnection, onDeviceChange } from './browser-media';
import { overlayRecord } from './overlay-record';
import { browserFrames } from './per-frame';
import { overlaySetting } from './overlay-setting.svelte';
import { overlayWindow } from './overlay-window';
import { startOverlayLink } from './overlay.svelte';
import { PeerMesh } from './peer-mesh';
import { readPttKey } from './push-to-talk';
import { RelayServers } from './relay-servers';
import { ScreenShare } from './screen-share';
import { safeJoinSoundUrl } from './join-sound';
import { voiceChannel } from './voice-channel';
import { AudioSettings, VoiceState } from './voice-state.svelte';
import { VoiceSession } from './voice-session';
import { installPushToTalkKeys } from './window-keys';

export const voice = new VoiceState();
export const audioSettings = new AudioSettings();
audioSettings.pttKey = readPttKey();

/** What voice reads from the main screen's navigation state. */
export interface VoiceNavigation {
  readonly selectedServerId: string | null;
  readonly communities: readonly { id: string; join_sound_url: string | null }[];
  readonly myDisplayName: string;
  avatarOf(userId: string): string | null;
  readonly hooks: {
    channelClicked(channelId: string): void;
    leaveVoiceIn(channelIds: readonly string[]): Promise<void>;
  };
}

let navigation: VoiceNavigation | null = null;

/** The avatar picture of a participant, as the member list knows it. */
export const avatarOf = (userId: string): string | null => navigation?.avatarOf(userId) ?? null;

/** Page-wide: voice channels and direct calls share one list. */
export const relay = new RelayServers(settings, (url) => fetch(url));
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
  frames: browserFrames(),
});

mesh = new PeerMesh({
  state: voice,
  ownId,
  hasChannel: () => session.hasChannel,
  iceServers: () => relay.current,
  deafened: () => voice.deafened,
  signalsTo: (userId) => session.signalsTo(userId),
  createConnection: createPeerConnection,
  createAudioElement: createPeerAudioElement,
  applyOutputDevice: (element) => audioControls.applyOutputDevice(element),
  analyserFor: (stream) => audioControls.analyserFor(stream),
  streamOf: (track) => new MediaStream([track]),
  forgetSpeaker: (userId) => audioControls.forgetSpeaker(userId),
  // The only console output of the voice code: negotiation failures.
  log: (message, ...details) => console.warn(message, ...details),
});

session = new VoiceSession({
  state: voice,
  user: () => {
    const id = ownId();
    return id ? { id, displayName: navigation?.myDisplayName ?? 'você' } : null;
  },
  selectedCommunityId: () => navigation?.selectedServerId ?? null,
  joinSoundUrl: (communityId) => safeJoinSoundUrl(navigation?.communities.find((c) => c.id === communityId)?.join_sound_url),
  openChannel: async (name, presenceKey) => voiceChannel(openRealtimeChannel, name, presenceKey),
  refreshRelay: () => relay.refresh(),
  controls: audioControls,
  mesh,
  sounds: {
    voiceJoined: () => sounds.voiceJoined(),
    voiceLeft: () => sounds.voiceLeft(),
    participantJoined: (url) => sounds.participantJoined(url),
  },
});

export const screenShare = new ScreenShare({
  state: voice,
  captureDisplay: browserDisplayCapture(),
  peers: () => mesh.peers.values(),
  trackPresence: () => session.trackPresence(),
});

export const voiceSession = session;
export const peerMesh = mesh;

/** What the overlay window mirrors; recomputed whenever the session changes. */
export const currentOverlayRecord = () => overlayRecord(voice);

/** Installs the hooks, listeners and device list for the main screen; returns the teardown (which leaves). */
export function startVoice(nav: VoiceNavigation): () => void {
  navigation = nav;
  nav.hooks.channelClicked = () => session.channelSelected();
  nav.hooks.leaveVoiceIn = async (channelIds) => {
    if (voice.channelId && channelIds.includes(voice.channelId)) await session.leave();
  };
  const offSignOut = onBeforeSignOut(() => session.leave());
  void audioControls.enumerateDevices();
  const offDevices = onDeviceChange(() => void audioControls.enumerateDevices());
  const offKeys = installPushToTalkKeys(window, voice, audioSettings, audioControls);
  const leaveOnHide = () => void session.leave();
  window.addEventListener('pagehide', leaveOnHide);
  const stopOverlay = startOverlayLink({
    channelId: () => voice.channelId,
    settingOn: () => overlaySetting.on,
    record: currentOverlayRecord,
    window: overlayWindow,
    toggleMute: () => audioControls.toggleMute(),
    leave: () => session.leave(),
  });
  return () => {
    stopOverlay();
    offSignOut();
    offDevices();
    offKeys();
    window.removeEventListener('pagehide', leaveOnHide);
    void session.leave();
    if (navigation === nav) navigation = null;
  };
}
