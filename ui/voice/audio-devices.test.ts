import { describe, expect, it, vi } from 'vitest';
import { acquireMicrophone, captureConstraints, deviceLists, keepIfListed, microphoneFailureText, NO_CAPTURE_TEXT, selectedLabel } from './audio-devices';
import { fakeStream } from './fake-media';

const device = (kind: MediaDeviceKind, deviceId: string, label = '') => ({ kind, deviceId, label });

describe('device lists', () => {
  it('drops aliases and id-less devices and numbers unlabelled ones per kind', () => {
    const lists = deviceLists([
      device('audioinput', 'default', 'Default'),
      device('audioinput', 'communications'),
      device('audioinput', ''),
      device('audioinput', 'm1'),
      device('videoinput', 'cam'),
      device('audioinput', 'm2', 'USB Mic'),
      device('audiooutput', 'o1'),
    ]);
    expect(lists.inputs).toEqual([{ deviceId: 'm1', label: 'Microfone 1' }, { deviceId: 'm2', label: 'USB Mic' }]);
    expect(lists.outputs).toEqual([{ deviceId: 'o1', label: 'Saída 1' }]);
  });

  it('shows the system default for an unknown or empty choice and forgets a vanished device', () => {
    const inputs = [{ deviceId: 'm1', label: 'Mic' }];
    expect([selectedLabel(inputs, ''), selectedLabel(inputs, 'gone'), selectedLabel(inputs, 'm1')]).toEqual(['Padrão do sistema', 'Padrão do sistema', 'Mic']);
    expect([keepIfListed('gone', inputs), keepIfListed('m1', inputs), keepIfListed('', inputs)]).toEqual(['', 'm1', '']);
  });
});

describe('capture', () => {
  it('requires a chosen device exactly and passes the two processing options', () => {
    expect(captureConstraints({ inputDeviceId: '', echoCancellation: false, noiseSuppression: true })).toEqual({ echoCancellation: false, noiseSuppression: true });
    expect(captureConstraints({ inputDeviceId: 'm1', echoCancellation: true, noiseSuppression: false }).deviceId).toEqual({ exact: 'm1' });
  });

  it.each([
    ['NotAllowedError', 'a permissão foi negada'],
    ['SecurityError', 'a permissão foi negada'],
    ['NotFoundError', 'nenhum microfone foi encontrado'],
    ['OverconstrainedError', 'nenhum microfone foi encontrado'],
    ['NotReadableError', 'usado por outro programa'],
    ['AbortError', 'Confira as permissões e o dispositivo escolhido'],
    ['toString', 'Confira as permissões e o dispositivo escolhido'],
  ])('%s gives its text', (name, text) => {
    expect(microphoneFailureText(Object.assign(new Error('x'), { name }))).toContain(text);
  });

  it('retries once with the system default when the chosen device fails, and reports the second failure', async () => {
    const stream = fakeStream();
    const options = { inputDeviceId: 'gone', echoCancellation: true, noiseSuppression: true };
    const recovering = vi.fn().mockRejectedValueOnce(Object.assign(new Error(), { name: 'OverconstrainedError' })).mockResolvedValueOnce(stream);
    expect(await acquireMicrophone(recovering, options)).toEqual({ stream, forgotInput: true });
    expect(recovering.mock.calls[1]![0].deviceId).toBeUndefined();

    const refusing = vi.fn().mockRejectedValueOnce(new Error()).mockRejectedValueOnce(Object.assign(new Error(), { name: 'NotAllowedError' }));
    const refused = await acquireMicrophone(refusing, options);
    expect(refused.stream).toBeNull();
    expect(refused.errorText).toContain('a permissão foi negada');

    const noDevice = vi.fn().mockRejectedValue(Object.assign(new Error(), { name: 'NotReadableError' }));
    expect(await acquireMicrophone(noDevice, { ...options, inputDeviceId: '' })).toMatchObject({ stream: null, errorText: expect.stringContaining('outro programa') });
    expect(noDevice).toHaveBeenCalledOnce();
    expect(await acquireMicrophone(null, options)).toEqual({ stream: null, errorText: NO_CAPTURE_TEXT });
  });
});
