import { describe, expect, it } from 'vitest';
import { focusedEntry, sharersOf, stageCaption, stageStream } from './stage';
import type { Participant } from './voice-types';

const person = (user_id: string, sharing: boolean): Participant => ({ user_id, username: user_id.toUpperCase(), muted: false, sharing });
const me = person('me', false);
const ana = person('ana', true);
const bia = person('bia', true);
const caio = person('caio', false);

describe('sharers', () => {
  it('take the own flag locally and the others from presence, in list order', () => {
    expect(sharersOf([me, ana, caio, bia], 'me', true).map((p) => p.user_id)).toEqual(['me', 'ana', 'bia']);
    // A stale presence entry of one's own does not put oneself on stage.
    expect(sharersOf([{ ...me, sharing: true }, ana], 'me', false).map((p) => p.user_id)).toEqual(['ana']);
  });
});

describe('focus', () => {
  it.each([
    ['nobody chose', [ana, bia], null, 'ana'],
    ['the chosen sharer', [ana, bia], 'bia', 'bia'],
    ['the chosen one stopped: first remaining', [ana], 'bia', 'ana'],
    ['the chosen one is not sharing and others are', [bia], 'ana', 'bia'],
    ['no sharers', [], 'ana', null],
  ] as const)('%s', (_case, sharers, chosen, expected) => {
    expect(focusedEntry(sharers, chosen)?.user_id ?? null).toBe(expected);
  });
});

describe('what the stage shows', () => {
  const local = { id: 'local' } as unknown as MediaStream;
  const remote = { id: 'remote' } as unknown as MediaStream;
  const remoteVideo = new Map([['ana', remote], ['me', remote]]);

  it.each([
    ['oneself, from the capture', me, local],
    ['another, from their connection', ana, remote],
    ['another whose video has not arrived', bia, null],
    ['nobody', null, null],
  ] as const)('%s', (_case, focused, expected) => {
    expect(stageStream(focused, 'me', local, remoteVideo)).toBe(expected);
  });

  it('captions name the sharer, marking oneself', () => {
    expect(stageCaption(me, 'me')).toBe('ME (você) está compartilhando a tela');
    expect(stageCaption(ana, 'me')).toBe('ANA está compartilhando a tela');
  });
});
