// The test tone (the fake microphone's WAV) as 20 ms Opus packets, for the simulated participants.
import { readFile } from 'node:fs/promises';
import OpusScript from 'opusscript';

const RATE = 48_000;
const FRAME = 960;
const WAV_HEADER = 44;

export async function opusTonePackets(wavFile: string): Promise<Buffer[]> {
  const pcm = (await readFile(wavFile)).subarray(WAV_HEADER);
  const encoder = new OpusScript(RATE, 1, OpusScript.Application.AUDIO);
  const packets: Buffer[] = [];
  for (let offset = 0; offset + FRAME * 2 <= pcm.length; offset += FRAME * 2) {
    packets.push(Buffer.from(encoder.encode(pcm.subarray(offset, offset + FRAME * 2), FRAME)));
  }
  encoder.delete();
  return packets;
}
