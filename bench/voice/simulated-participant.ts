// A voice participant outside any page: signed in as its own user through the real client
// library, it tracks its own presence on `voice:<channel>`, speaks the pages' signalling (offers,
// answers and candidates addressed `from`/`to`, the smaller user id offering first) and sends the
// test tone as Opus over a werift connection. It connects only to the peers `connectsTo` accepts,
// so a room of simulated people costs one light connection per real page instead of a full mesh.
import type { RealtimeChannel } from '@supabase/supabase-js';
import { MediaStreamTrack, RTCPeerConnection, RTCRtpCodecParameters, RtpHeader, RtpPacket } from 'werift';
import type { TestUser } from '../../tests/e2e/harness/users';
import type { SerialisedCandidate, SerialisedDescription, VoiceSignalEvent as SignalEvent } from '../../ui/backend/realtime-payloads';

interface SignalPayload {
  from?: string;
  to?: string;
  sdp?: SerialisedDescription;
  candidate?: SerialisedCandidate;
}

const FRAME_SAMPLES = 960; // 20 ms at 48 kHz

interface Link {
  pc: RTCPeerConnection;
  /** The peer's presence entry (or offer) this connection belongs to: a page that left and joined again is a new peer. */
  session: string | null;
  track: MediaStreamTrack;
  pending: SerialisedCandidate[];
  sequence: number;
  timestamp: number;
}

export interface SimulatedOptions {
  /** Opus packets of 20 ms each, sent in a loop. */
  packets: readonly Buffer[];
  connectsTo(userId: string): boolean;
  /** host:port of a STUN server on this machine (the local relay answers STUN). */
  stunServer: string;
}

export class SimulatedParticipant {
  private channel: RealtimeChannel | null = null;
  private readonly links = new Map<string, Link>();
  private frame = 0;
  /** RTP payload bytes received from the peers so far (what they upload to this participant). */
  receivedBytes = 0;

  constructor(
    readonly user: TestUser,
    private readonly options: SimulatedOptions,
  ) {}

  get connections(): number {
    return [...this.links.values()].filter((l) => l.pc.connectionState === 'connected').length;
  }

  /** Connection and signalling state per peer, for a benchmark's failure message. */
  describe(): string {
    const states = [...this.links.entries()].map(([id, l]) => `${id.slice(0, 8)} ${l.pc.connectionState}/${l.pc.signalingState}`);
    return `${this.user.name} (${this.user.id.slice(0, 8)}): ${states.join(', ') || 'no connection'}`;
  }

  /** Resolves once subscribed and the own presence is tracked. */
  join(channelId: string): Promise<void> {
    const channel = this.user.client.channel(`voice:${channelId}`, {
      config: { private: true, broadcast: { self: false, ack: false }, presence: { key: this.user.id, enabled: true } },
    });
    this.channel = channel;
    channel.on('presence', { event: 'sync' }, () => this.reconcile());
    const on = (event: SignalEvent, handler: (payload: SignalPayload & { from: string }) => Promise<void>) =>
      channel.on('broadcast', { event }, ({ payload }: { payload?: SignalPayload }) => {
        if (payload?.from && payload.to === this.user.id && this.options.connectsTo(payload.from)) {
          handler(payload as SignalPayload & { from: string }).catch((error) => console.error(`[simulado ${this.user.name}] ${event}`, error));
        }
      });
    on('webrtc-offer', (p) => this.answer(p));
    on('webrtc-answer', (p) => this.accept(p));
    on('webrtc-ice-candidate', (p) => this.candidate(p));
    return new Promise((done, fail) => {
      const timer = setTimeout(() => fail(new Error(`${this.user.name}: not in the voice channel after 60 s`)), 60_000);
      channel.subscribe((status) => {
        if (status === 'SUBSCRIBED') {
          channel
            .track({ user_id: this.user.id, username: this.user.name, muted: false, sharing: false })
            .then(() => done(), fail)
            .finally(() => clearTimeout(timer));
        } else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') {
          clearTimeout(timer);
          fail(new Error(`voice channel: ${status}`));
        }
      });
    });
  }

  async leave(): Promise<void> {
    for (const id of [...this.links.keys()]) this.drop(id);
    if (this.channel) await this.user.client.removeChannel(this.channel);
    this.channel = null;
  }

  /** One 20 ms frame of the tone to every connected peer; the caller paces it. */
  sendFrame(): void {
    const payload = this.options.packets[this.frame++ % this.options.packets.length]!;
    for (const link of this.links.values()) {
      if (link.pc.connectionState !== 'connected') continue;
      link.sequence = (link.sequence + 1) & 0xffff;
      link.timestamp = (link.timestamp + FRAME_SAMPLES) >>> 0;
      link.track.writeRtp(new RtpPacket(new RtpHeader({ sequenceNumber: link.sequence, timestamp: link.timestamp, marker: false }), payload));
    }
  }

  private reconcile(): void {
    const channel = this.channel;
    if (!channel) return;
    const present = new Map<string, string>();
    for (const [id, entries] of Object.entries(channel.presenceState())) {
      const ref = (entries.at(-1) as { presence_ref?: string } | undefined)?.presence_ref ?? '';
      if (id !== this.user.id && this.options.connectsTo(id)) present.set(id, ref);
    }
    for (const id of [...this.links.keys()]) {
      const link = this.links.get(id)!;
      if (!present.has(id) || (link.session !== null && link.session !== present.get(id))) this.drop(id);
    }
    for (const [id, ref] of present) {
      const existing = this.links.get(id);
      if (existing) {
        existing.session ??= ref;
        continue;
      }
      const link = this.link(id, ref);
      if (this.user.id < id) void this.offer(id, link);
    }
  }

  private link(peerId: string, session: string | null): Link {
    const pc = new RTCPeerConnection({
      // Without a STUN server of its own, werift asks a public one and holds every offer and
      // answer until that lookup fails or times out; the local relay answers at once.
      iceServers: [{ urls: `stun:${this.options.stunServer}` }],
      bundlePolicy: 'max-bundle',
      codecs: {
        audio: [new RTCRtpCodecParameters({ mimeType: 'audio/opus', clockRate: 48_000, channels: 2 })],
        video: [new RTCRtpCodecParameters({ mimeType: 'video/VP8', clockRate: 90_000 })],
      },
    });
    const track = new MediaStreamTrack({ kind: 'audio' });
    const link: Link = { pc, session, track, pending: [], sequence: Math.floor(Math.random() * 0xffff), timestamp: 0 };
    this.links.set(peerId, link);
    pc.onTrack.subscribe((remote) => {
      remote.onReceiveRtp.subscribe((rtp) => {
        this.receivedBytes += rtp.serializeSize;
      });
    });
    pc.onicecandidate = ({ candidate }) => {
      if (candidate?.candidate) this.send('webrtc-ice-candidate', peerId, { candidate: candidate.toJSON() as SerialisedCandidate });
    };
    return link;
  }

  private async offer(peerId: string, link: Link): Promise<void> {
    link.pc.addTransceiver(link.track, { direction: 'sendrecv' });
    // The pages keep a video line for screen sharing; offering one lets the page adopt it.
    link.pc.addTransceiver('video', { direction: 'recvonly' });
    await link.pc.setLocalDescription(await link.pc.createOffer());
    this.send('webrtc-offer', peerId, { sdp: this.described(link) });
  }

  private async answer(payload: SignalPayload & { from: string }): Promise<void> {
    if (!payload.sdp) return;
    // An offer with new ICE credentials comes from a new connection of a page that joined again.
    const ufrag = (sdp: string | undefined) => /a=ice-ufrag:(\S+)/.exec(sdp ?? '')?.[1];
    let link = this.links.get(payload.from);
    if (link?.pc.remoteDescription && ufrag(link.pc.remoteDescription.sdp) !== ufrag(payload.sdp.sdp)) {
      this.drop(payload.from);
      link = undefined;
    }
    link ??= this.link(payload.from, null);
    const fresh = !link.pc.remoteDescription;
    await link.pc.setRemoteDescription(payload.sdp as { type: 'offer'; sdp: string });
    if (fresh) {
      const audio = link.pc.getTransceivers().find((t) => t.kind === 'audio');
      if (audio) {
        audio.setDirection('sendrecv');
        await audio.sender.replaceTrack(link.track);
      }
    }
    await this.flush(link);
    await link.pc.setLocalDescription(await link.pc.createAnswer());
    this.send('webrtc-answer', payload.from, { sdp: this.described(link) });
  }

  private async accept(payload: SignalPayload & { from: string }): Promise<void> {
    const link = this.links.get(payload.from);
    if (!link || !payload.sdp || link.pc.signalingState !== 'have-local-offer') return;
    await link.pc.setRemoteDescription(payload.sdp as { type: 'answer'; sdp: string });
    await this.flush(link);
  }

  private async candidate(payload: SignalPayload & { from: string }): Promise<void> {
    const link = this.links.get(payload.from);
    if (!link || !payload.candidate) return;
    if (!link.pc.remoteDescription) link.pending.push(payload.candidate);
    else await link.pc.addIceCandidate(payload.candidate as never).catch(() => {});
  }

  private async flush(link: Link): Promise<void> {
    const queued = link.pending;
    link.pending = [];
    for (const candidate of queued) await link.pc.addIceCandidate(candidate as never).catch(() => {});
  }

  private described(link: Link): SerialisedDescription {
    const { type, sdp } = link.pc.localDescription!;
    return { type, sdp } as SerialisedDescription;
  }

  private drop(peerId: string): void {
    const link = this.links.get(peerId);
    if (!link) return;
    this.links.delete(peerId);
    link.track.stop();
    void link.pc.close();
  }

  private send(event: SignalEvent, to: string, extra: Omit<SignalPayload, 'from' | 'to'>): void {
    void this.channel?.send({ type: 'broadcast', event, payload: { from: this.user.id, to, ...extra } });
  }
}
