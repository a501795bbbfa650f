// The browser's media facilities for the voice logic; each piece is absent where the page cannot use it.
import type { AudioContextLike, MediaPlatform } from './microphone';
import type { AudioElementLike, PeerConnectionLike } from './peer-connection';
import type { CaptureDisplay } from './screen-share';

type AudioContextCtor = new () => AudioContext;

export function browserMediaPlatform(): MediaPlatform {
  const devices = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
  return {
    captureAudio: devices?.getUserMedia ? (audio) => devices.getUserMedia({ audio, video: false }) : null,
    enumerateDevices: devices?.enumerateDevices ? () => devices.enumerateDevices() : null,
    createAudioContext() {
      const g = globalThis as unknown as { AudioContext?: AudioContextCtor; webkitAudioContext?: AudioContextCtor };
      const Ctor = g.AudioContext ?? g.webkitAudioContext;
      return Ctor ? (new Ctor() as unknown as AudioContextLike) : null;
    },
    setSinkId(element, deviceId) {
      const media = element as unknown as { setSinkId?: (id: string) => Promise<void> };
      return typeof media.setSinkId === 'function' ? media.setSinkId(deviceId) : null;
    },
  };
}

/** Hidden, autoplaying, marked with the peer's id; remote audio must play in an element to be measurable. */
export function createPeerAudioElement(userId: string): AudioElementLike {
  return createHiddenAudioElement('data-voice-peer', userId);
}

export function createHiddenAudioElement(attribute: string, value: string): AudioElementLike {
  const audio = document.createElement('audio');
  audio.autoplay = true;
  audio.setAttribute(attribute, value);
  audio.style.display = 'none';
  document.body.appendChild(audio);
  return audio as unknown as AudioElementLike;
}

/** Display capture, or null where the page cannot capture the screen. */
export function browserDisplayCapture(): CaptureDisplay | null {
  const devices = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
  return devices?.getDisplayMedia ? (options) => devices.getDisplayMedia(options) : null;
}

export function createPeerConnection(config: RTCConfiguration): PeerConnectionLike {
  return new RTCPeerConnection(config) as unknown as PeerConnectionLike;
}

export function onDeviceChange(listener: () => void): () => void {
  const devices = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
  if (!devices?.addEventListener) return () => {};
  devices.addEventListener('devicechange', listener);
  return () => devices.removeEventListener('devicechange', listener);
}
