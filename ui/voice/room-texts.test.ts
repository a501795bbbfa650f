import { describe, expect, it } from 'vitest';
import { colorFromId } from '../shared/palette';
import { safeJoinSoundUrl } from './join-sound';
import { overlayRecord } from './overlay-record';
import { hintLine, roomNote } from './room-texts';

describe('room texts', () => {
  const none = { shareError: '', muted: false, pttEnabled: false, pttKey: 'KeyV', sharing: false };
  it.each([
    [{ ...none, shareError: 'Erro', muted: true, pttEnabled: true }, 'Erro'],
    [{ ...none, muted: true, pttEnabled: true, sharing: true }, 'Microfone desligado — o push-to-talk volta a valer quando você ligar de novo.'],
    [{ ...none, pttEnabled: true, sharing: true }, 'Push-to-talk ativo: segure V (ou o botão acima) para falar.'],
    [{ ...none, sharing: true, muted: true }, 'Você está compartilhando a tela. Clique no monitor de novo para parar.'],
    [{ ...none, muted: true }, 'Seu microfone está desligado.'],
    [none, 'Microfone aberto. O monitor compartilha a sua tela (sem som do sistema).'],
  ])('hint %#', (inputs, text) => expect(hintLine(inputs)).toBe(text));

  it('notes connecting first, then being alone', () => {
    expect([roomNote('connecting', 3), roomNote('connected', 1), roomNote('connected', 2)]).toEqual([
      'Conectando você à sala…',
      'Você é o único por aqui. Chame alguém: o link de convite está no menu do servidor.',
      '',
    ]);
  });

  it.each([
    ['https://cdn.example/a.ogg', 'https://cdn.example/a.ogg'],
    ['http://127.0.0.1/a.ogg', 'http://127.0.0.1/a.ogg'],
    ['javascript:alert(1)', null],
    ['data:audio/ogg;base64,AAAA', null],
    ['file:///etc/passwd', null],
    ['not a url', null],
    ['', null],
  ])('join sound %s plays as %s', (url, played) => expect(safeJoinSoundUrl(url)).toBe(played));
});

describe('overlay record', () => {
  it('mirrors the participants in list order with their marks', () => {
    const record = overlayRecord({
      channelName: 'sala',
      muted: true,
      participants: [
        { user_id: 'u1', username: 'Ana Lima', muted: true, sharing: false },
        { user_id: 'u2', username: 'bruno', muted: false, sharing: true },
      ],
      speaking: ['u2'],
    });
    expect(record).toEqual({
      channel: 'sala',
      muted: true,
      people: [
        { id: 'u1', name: 'Ana Lima', initial: 'AL', color: colorFromId('u1'), muted: true, speaking: false },
        { id: 'u2', name: 'bruno', initial: 'BR', color: colorFromId('u2'), muted: false, speaking: true },
      ],
    });
  });
});
