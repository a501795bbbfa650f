// Texts of the voice room that depend on several flags at once.
import { keyName } from './push-to-talk';

export interface HintInputs {
  shareError: string;
  muted: boolean;
  pttEnabled: boolean;
  pttKey: string;
  sharing: boolean;
}

/** The first hint that applies, in this order. */
export function hintLine(h: HintInputs): string {
  if (h.shareError) return h.shareError;
  if (h.muted && h.pttEnabled) return 'Microfone desligado — o push-to-talk volta a valer quando você ligar de novo.';
  if (h.pttEnabled) return `Push-to-talk ativo: segure ${keyName(h.pttKey)} (ou o botão acima) para falar.`;
  if (h.sharing) return 'Você está compartilhando a tela. Clique no monitor de novo para parar.';
  if (h.muted) return 'Seu microfone está desligado.';
  return 'Microfone aberto. O monitor compartilha a sua tela (sem som do sistema).';
}

/** The note under the tiles, or none. */
export function roomNote(connection: string, participantCount: number): string {
  if (connection === 'connecting') return 'Conectando você à sala…';
  if (participantCount <= 1) return 'Você é o único por aqui. Chame alguém: o link de convite está no menu do servidor.';
  return '';
}
