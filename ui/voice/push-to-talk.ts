// Push-to-talk: the stored key, its shown name, and what a window key event means.
import { readText, writeText } from '../shared/local-store';

export const PTT_KEY_STORAGE = 'kivoro.pttKey';
export const DEFAULT_PTT_KEY = 'Space';

export function readPttKey(): string {
  return readText(PTT_KEY_STORAGE) || DEFAULT_PTT_KEY;
}

export function storePttKey(code: string): void {
  writeText(PTT_KEY_STORAGE, code);
}

const NAMED_KEYS: Record<string, string> = {
  Space: 'Barra de espaço',
  ControlLeft: 'Ctrl (esquerda)',
  ControlRight: 'Ctrl (direita)',
  ShiftLeft: 'Shift (esquerda)',
  ShiftRight: 'Shift (direita)',
  AltLeft: 'Alt (esquerda)',
  AltRight: 'Alt (direita)',
  CapsLock: 'Caps Lock',
  Tab: 'Tab',
  Backquote: '`',
};

export function keyName(code: string): string {
  if (Object.hasOwn(NAMED_KEYS, code)) return NAMED_KEYS[code]!;
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  if (/^Digit\d$/.test(code)) return code.slice(5);
  if (code.startsWith('Numpad') && code.length > 6) return `Num ${code.slice(6)}`;
  return code;
}

/** input, textarea, select (any case) or anything content-editable. */
export function isEditable(target: EventTarget | null): boolean {
  const element = target as { tagName?: unknown; isContentEditable?: unknown } | null;
  if (!element) return false;
  if (element.isContentEditable === true) return true;
  return typeof element.tagName === 'string' && ['INPUT', 'TEXTAREA', 'SELECT'].includes(element.tagName.toUpperCase());
}

export interface KeyState {
  capturing: boolean;
  pttKey: string;
  pttEnabled: boolean;
  inVoiceChannel: boolean;
}

export type KeyDownAction =
  | { kind: 'capture-cancel' }
  | { kind: 'capture-set'; code: string }
  | { kind: 'ptt-press' }
  | { kind: 'ptt-repeat' }
  | { kind: 'escape' }
  | { kind: 'none' };

/** The first meaning a key press has; "capture-*" and "ptt-*" suppress the default action. */
export function keyDownAction(event: Pick<KeyboardEvent, 'code' | 'key' | 'repeat' | 'target'>, state: KeyState): KeyDownAction {
  if (state.capturing) return event.key === 'Escape' ? { kind: 'capture-cancel' } : { kind: 'capture-set', code: event.code };
  if (event.code === state.pttKey && state.pttEnabled && state.inVoiceChannel && !isEditable(event.target))
    return { kind: event.repeat ? 'ptt-repeat' : 'ptt-press' };
  if (event.key === 'Escape') return { kind: 'escape' };
  return { kind: 'none' };
}
