// The page's one voice session, wired to the backend, the browser's media and the main screen.
// The main screen starts it with its navigation state and stops it when torn down.
import { account } from '../accounts/session.svelte';
import { onBeforeSignOut } from '../accounts/sign-out';
import { openRealtimeChannel } from '../backend/channels';
import { settings } from '../backend/settings';
import { sounds } from '../messaging/sounds.svelte';
import { AudioControls, enumerateDevices } from './audio-controls';
import { AudioPanel, AudioSettings } from './audio-settings.svelte';
import { browserDisplayCapture, browserMediaPlatform, createPeerAudioElement, createPeerConnection, onDeviceChange } from './browser-media';
import { overlayRecord } from './overlay-record';
import { browserFrames } from './per-frame';
import { overlaySetting } from './overlay-setting.svelte';
import { overlayWindow } from './overlay-window';
import { startOverlayLink } from './overlay.svelte';
import { readPttKey } from './push-to-talk';
import { RelayServers } from './relay-servers';
import { safeJoinSoundUrl } from './join-sound';
import { voiceChannel } from './voice-channel';
import { VoiceState, type VoiceView } from './voice-state.svelte';
import { VoiceSession } from './voice-session';
import { installPushToTalkKeys } from './window-keys';

const state = new VoiceState();
/** The voice state as the views read it; only the session writes it. */
export const voice: VoiceView = state;
/** The settings and the rows' state change only through their own methods. */
export const audioSettings: Readonly<AudioSettings> = new AudioSettings(readPttKey());
export const audioPanel: Readonly<AudioPanel> = new AudioPanel();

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

const media = browserMediaPlatform();
const listDevices = () => enumerateDevices(media, audioSettings, audioPanel);

export const voiceSession = new VoiceSession({
  state,
  settings: audioSettings,
  media,
  peers: {
    iceServers: () => relay.current,
    createConnection: createPeerConnection,
    createAudioElement: createPeerAudioElement,
    streamOf: (track) => new MediaStream([track]),
    log: (message, ...details) => console.warn(message, ...details),
  },
  captureDisplay: browserDisplayCapture(),
  user: () => {
    const id = account.userId;
    return id ? { id, displayName: navigation?.myDisplayName ?? 'você' } : null;
  },
  selectedCommunityId: () => navigation?.selectedServerId ?? null,
  joinSoundUrl: (communityId) => safeJoinSoundUrl(navigation?.communities.find((c) => c.id === communityId)?.join_sound_url),
  openChannel: async (name, presenceKey) => voiceChannel(openRealtimeChannel, name, presenceKey),
  refreshRelay: () => relay.refresh(),
  enumerateDevices: () => void listDevices(),
  sounds: {
    voiceJoined: () => sounds.voiceJoined(),
    voiceLeft: () => sounds.voiceLeft(),
    participantJoined: (url) => sounds.participantJoined(url),
    mute: () => sounds.mute(),
  },
  frames: browserFrames(),
});

export const audioControls = new AudioControls({
  settings: audioSettings,
  panel: audioPanel,
  platform: media,
  reacquiring: () => voice.reacquiring,
  events: voiceSession.controlEvents,
});

export const screenShare = voiceSession.screenShare;

/** What the overlay window mirrors; recomputed whenever the session changes. */
export const currentOverlayRecord = () => overlayRecord(voice);

/** Installs the hooks, listeners and device list for the main screen; returns the teardown (which leaves). */
export function startVoice(nav: VoiceNavigation): () => void {
  navigation = nav;
  nav.hooks.channelClicked = () => voiceSession.channelSelected();
  nav.hooks.leaveVoiceIn = async (channelIds) => {
    if (voice.channelId && channelIds.includes(voice.channelId)) await voiceSession.leave();
  };
  const offSignOut = onBeforeSignOut(() => voiceSession.leave());
  void listDevices();
  const offDevices = onDeviceChange(() => void listDevices());
  const offKeys = installPushToTalkKeys(window, {
    inVoiceChannel: () => voice.channelId !== null,
    settings: audioSettings,
    panel: audioPanel,
    controls: audioControls,
    talk: voiceSession,
  });
  const leaveOnHide = () => void voiceSession.leave();
  window.addEventListener('pagehide', leaveOnHide);
  const stopOverlay = startOverlayLink({
    channelId: () => voice.channelId,
    settingOn: () => overlaySetting.on,
    record: currentOverlayRecord,
    window: overlayWindow,
    toggleMute: () => voiceSession.toggleMute(),
    leave: () => voiceSession.leave(),
  });
  return () => {
    stopOverlay();
    offSignOut();
    offDevices();
    offKeys();
    window.removeEventListener('pagehide', leaveOnHide);
    void voiceSession.leave();
    if (navigation === nav) navigation = null;
  };
}
