import { describe, expect, it } from 'vitest';
import { afterToggleDeafen, afterToggleMute, microphoneTrackEnabled } from './mute-rules';
import { keyDownAction, keyName } from './push-to-talk';

describe('key names', () => {
  it.each([
    ['Space', 'Barra de espaço'],
    ['ControlRight', 'Ctrl (direita)'],
    ['ShiftLeft', 'Shift (esquerda)'],
    ['AltRight', 'Alt (direita)'],
    ['CapsLock', 'Caps Lock'],
    ['Tab', 'Tab'],
    ['Backquote', '`'],
    ['KeyV', 'V'],
    ['Digit7', '7'],
    ['NumpadAdd', 'Num Add'],
    ['Numpad5', 'Num 5'],
    ['F12', 'F12'],
    ['toString', 'toString'],
  ])('%s → %s', (code, shown) => expect(keyName(code)).toBe(shown));
});

describe('key presses', () => {
  const div = { tagName: 'DIV' };
  const state = { capturing: false, pttKey: 'Space', pttEnabled: true, inVoiceChannel: true };
  const press = (code: string, extra: Partial<{ key: string; repeat: boolean; target: unknown }> = {}) =>
    ({ code, key: extra.key ?? code, repeat: extra.repeat ?? false, target: (extra.target ?? div) as EventTarget });

  it.each([
    ['the key on the page presses', press('Space'), state, 'ptt-press'],
    ['a repeat is swallowed without a second press', press('Space', { repeat: true }), state, 'ptt-repeat'],
    ['typing it in the message box does nothing', press('Space', { target: { tagName: 'textarea' } }), state, 'none'],
    ['nor in a select', press('Space', { target: { tagName: 'SELECT' } }), state, 'none'],
    ['nor in content-editable text', press('Space', { target: { tagName: 'DIV', isContentEditable: true } }), state, 'none'],
    ['disabled push-to-talk leaves the key alone', press('Space'), { ...state, pttEnabled: false }, 'none'],
    ['outside a voice channel too', press('Space'), { ...state, inVoiceChannel: false }, 'none'],
    ['Escape closes dialogs', press('Escape', { key: 'Escape' }), state, 'escape'],
    ['while capturing, Escape cancels', press('Escape', { key: 'Escape' }), { ...state, capturing: true }, 'capture-cancel'],
    ['while capturing, any other key is taken, in a text box too', press('Tab', { target: { tagName: 'INPUT' } }), { ...state, capturing: true }, 'capture-set'],
  ])('%s', (_, event, keyState, kind) => {
    const action = keyDownAction(event, keyState);
    expect(action.kind).toBe(kind);
    if (kind === 'capture-set') expect(action).toEqual({ kind, code: 'Tab' });
  });
});

describe('mute and deafen', () => {
  it.each([
    // start               toggle     → result
    [{ muted: false, deafened: false }, 'mute', { muted: true, deafened: false }],
    [{ muted: true, deafened: false }, 'mute', { muted: false, deafened: false }],
    [{ muted: true, deafened: true }, 'mute', { muted: false, deafened: false }],
    [{ muted: false, deafened: false }, 'deafen', { muted: true, deafened: true }],
    [{ muted: true, deafened: false }, 'deafen', { muted: true, deafened: true }],
    [{ muted: true, deafened: true }, 'deafen', { muted: true, deafened: false }],
  ] as const)('%o, toggle %s → %o', (start, toggle, result) => {
    expect((toggle === 'mute' ? afterToggleMute : afterToggleDeafen)(start)).toEqual(result);
  });

  it.each([
    [false, false, false, true],
    [true, false, false, false],
    [false, true, false, false],
    [false, true, true, true],
    [true, true, true, false],
  ])('muted %s, push-to-talk %s, held %s → track enabled %s', (muted, ptt, held, enabled) => {
    expect(microphoneTrackEnabled(muted, ptt, held)).toBe(enabled);
  });
});
