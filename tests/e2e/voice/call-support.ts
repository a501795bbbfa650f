// Direct-call helpers on top of the direct-conversation ones: two friends with their conversation
// open and live, the call's controls, what its audio element carries, and the hangups each page sends.
// No test-runner imports: the benchmarks load this file too.
import type { Page } from 'playwright-core';
import type { TestUser } from '../harness/users';
import { composer, openConversation } from '../direct/support';
import { probeRemoteAudio } from './support';

/**
 * One message each way, each seen live on the other page: both conversation channels are joined.
 * The channel is joined after the history arrives, so a message in that gap is sent again.
 */
export async function exchangeMessages(pages: [Page, Page], names: [string, string]): Promise<void> {
  for (const [from, to, friend, me] of [
    [pages[0], pages[1], names[1], names[0]],
    [pages[1], pages[0], names[0], names[1]],
  ] as const) {
    const prefix = `oi de ${me} ${Date.now()}`;
    for (let attempt = 1; ; attempt++) {
      await composer(from, friend).fill(`${prefix} #${attempt}`);
      await composer(from, friend).press('Enter');
      try {
        await to.getByRole('log').getByText(`${prefix} #${attempt}`).waitFor({ timeout: 5000 });
        break;
      } catch (error) {
        if (attempt === 6) throw error;
      }
    }
  }
}

/** Two friends, signed in on `pages`, with their conversation open on both. */
export async function conversationBetween(pages: [Page, Page], users: [TestUser, TestUser]): Promise<void> {
  await Promise.all([openConversation(pages[0], users[1].name), openConversation(pages[1], users[0].name)]);
  await exchangeMessages(pages, [users[0].name, users[1].name]);
}

export const callPanel = (page: Page) => page.getByRole('region', { name: 'Chamada' });
export const callButton = (page: Page, friend: string) => page.getByRole('button', { name: `Ligar para ${friend}` });

/** The loudest level the call's audio element carried over `ms`, keyed by the friend's id. */
export const callAudio = (page: Page, ms = 1000) =>
  page.evaluate<Record<string, { level: number }>>(`(${probeRemoteAudio.toString()})(${ms}, 'data-call-peer')`);

export interface HangupCounts {
  sent: number;
  received: number;
}

/** Counts the call hangups a page sends and receives on realtime sockets opened from now on. */
export function hangupCounter(page: Page): HangupCounts {
  const counts = { sent: 0, received: 0 };
  const isHangup = (payload: string | Buffer) => String(payload).includes('dm-call-hangup');
  page.on('websocket', (socket) => {
    socket.on('framesent', ({ payload }) => void (isHangup(payload) && counts.sent++));
    socket.on('framereceived', ({ payload }) => void (isHangup(payload) && counts.received++));
  });
  return counts;
}

/**
 * Runs in the page before its scripts: keeps every local candidate a connection gathered
 * (`__gathered`, `__gatheringDone` once all are out) and every remote candidate added, with whether the remote description was set
 * then (`__applied`).
 */
export function recordCandidates(): void {
  const w = window as unknown as { __gathered: string[]; __gatheringDone: boolean; __applied: { candidate: string; afterRemote: boolean }[] };
  w.__gathered = [];
  w.__gatheringDone = false;
  w.__applied = [];
  const Native = window.RTCPeerConnection;
  const add = Native.prototype.addIceCandidate;
  Native.prototype.addIceCandidate = function (this: RTCPeerConnection, candidate?: RTCIceCandidateInit) {
    w.__applied.push({ candidate: candidate?.candidate ?? '', afterRemote: !!this.remoteDescription });
    return (add as (c?: RTCIceCandidateInit) => Promise<void>).call(this, candidate);
  } as typeof add;
  window.RTCPeerConnection = class extends Native {
    constructor(config?: RTCConfiguration) {
      super(config);
      this.addEventListener('icecandidate', (event) => {
        if (event.candidate?.candidate) w.__gathered.push(event.candidate.candidate);
      });
      this.addEventListener('icegatheringstatechange', () => {
        if (this.iceGatheringState === 'complete') w.__gatheringDone = true;
      });
    }
  };
}

/**
 * Runs in the page: from now on, watches the call's audio element with the test's own analyser
 * and keeps in `__callHeardAt` the wall-clock time its level first reached `threshold`.
 */
export function watchCallAudio(threshold: number): void {
  const w = window as unknown as { __callHeardAt: number | null };
  w.__callHeardAt = null;
  const context = new AudioContext();
  const samples = new Uint8Array(512);
  let analyser: AnalyserNode | null = null;
  const check = () => {
    const element = document.querySelector<HTMLAudioElement>('audio[data-call-peer]');
    if (!analyser && element?.srcObject) {
      analyser = context.createAnalyser();
      analyser.fftSize = 512;
      context.createMediaStreamSource(element.srcObject as MediaStream).connect(analyser);
    }
    if (analyser) {
      analyser.getByteTimeDomainData(samples);
      let sum = 0;
      for (const b of samples) sum += ((b - 128) / 128) ** 2;
      if (Math.sqrt(sum / samples.length) >= threshold) {
        w.__callHeardAt = Date.now();
        void context.close();
        return;
      }
    }
    setTimeout(check, 5);
  };
  check();
}
