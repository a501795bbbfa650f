// Device lists, capture constraints and the microphone failure texts.

export interface DeviceEntry {
  deviceId: string;
  label: string;
}

export const SYSTEM_DEFAULT_LABEL = 'Padrão do sistema';
export const SYSTEM_DEFAULT: DeviceEntry = { deviceId: '', label: SYSTEM_DEFAULT_LABEL };

/** The browser's own aliases; the "Padrão do sistema" entry stands for them. */
const ALIAS_IDS = new Set(['default', 'communications']);

export interface DeviceLists {
  inputs: DeviceEntry[];
  outputs: DeviceEntry[];
}

/** Until access was granted labels are empty: "Microfone 1", "Saída 2", … by position. */
export function deviceLists(devices: readonly Pick<MediaDeviceInfo, 'deviceId' | 'kind' | 'label'>[]): DeviceLists {
  const usable = devices.filter((d) => d.deviceId && !ALIAS_IDS.has(d.deviceId));
  const labelled = (kind: MediaDeviceKind, fallback: string) =>
    usable.filter((d) => d.kind === kind).map((d, i) => ({ deviceId: d.deviceId, label: d.label || `${fallback} ${i + 1}` }));
  return { inputs: labelled('audioinput', 'Microfone'), outputs: labelled('audiooutput', 'Saída') };
}

/** The list a picker shows: the system default first. */
export function withSystemDefault(entries: readonly DeviceEntry[]): DeviceEntry[] {
  return [SYSTEM_DEFAULT, ...entries];
}

export function selectedLabel(entries: readonly DeviceEntry[], deviceId: string): string {
  return withSystemDefault(entries).find((d) => d.deviceId === deviceId)?.label ?? SYSTEM_DEFAULT_LABEL;
}

/** A chosen device that disappeared falls back to the system default (empty id). */
export function keepIfListed(deviceId: string, entries: readonly DeviceEntry[]): string {
  return deviceId && !entries.some((d) => d.deviceId === deviceId) ? '' : deviceId;
}

export interface CaptureOptions {
  inputDeviceId: string;
  echoCancellation: boolean;
  noiseSuppression: boolean;
}

export function captureConstraints(options: CaptureOptions): MediaTrackConstraints {
  return {
    echoCancellation: options.echoCancellation,
    noiseSuppression: options.noiseSuppression,
    ...(options.inputDeviceId ? { deviceId: { exact: options.inputDeviceId } } : {}),
  };
}

export const NO_CAPTURE_TEXT = 'Não conseguimos acessar seu microfone: este ambiente não permite captura de áudio.';

const FAILURE_TEXTS: Record<string, string> = {
  NotAllowedError: 'Não conseguimos acessar seu microfone: a permissão foi negada. Libere o microfone para o Kivoro e tente de novo.',
  SecurityError: 'Não conseguimos acessar seu microfone: a permissão foi negada. Libere o microfone para o Kivoro e tente de novo.',
  NotFoundError: 'Não conseguimos acessar seu microfone: nenhum microfone foi encontrado.',
  OverconstrainedError: 'Não conseguimos acessar seu microfone: nenhum microfone foi encontrado.',
  NotReadableError: 'Não conseguimos acessar seu microfone: ele está sendo usado por outro programa.',
};

const OTHER_FAILURE_TEXT =
  'Não conseguimos acessar seu microfone. Confira as permissões e o dispositivo escolhido nas configurações.';

export function microphoneFailureText(error: unknown): string {
  const name = (error as { name?: unknown } | null)?.name;
  return (typeof name === 'string' && Object.hasOwn(FAILURE_TEXTS, name) && FAILURE_TEXTS[name]) || OTHER_FAILURE_TEXT;
}

export type CaptureAudio = (constraints: MediaTrackConstraints) => Promise<MediaStream>;

export interface AcquireResult {
  stream: MediaStream | null;
  /** Set when nothing was obtained. */
  errorText?: string;
  /** The chosen input failed and was forgotten before the one retry. */
  forgotInput?: boolean;
}

/** Audio-only capture; a failing chosen device is dropped and the system default tried once. */
export async function acquireMicrophone(capture: CaptureAudio | null, options: CaptureOptions): Promise<AcquireResult> {
  if (!capture) return { stream: null, errorText: NO_CAPTURE_TEXT };
  try {
    return { stream: await capture(captureConstraints(options)) };
  } catch (first) {
    if (!options.inputDeviceId) return { stream: null, errorText: microphoneFailureText(first) };
  }
  try {
    return { stream: await capture(captureConstraints({ ...options, inputDeviceId: '' })), forgotInput: true };
  } catch (second) {
    return { stream: null, errorText: microphoneFailureText(second), forgotInput: true };
  }
}

/** Chooses the output device on an element that supports it (empty = system default); a refusal leaves the default. */
export function selectOutput(setSinkId: (deviceId: string) => Promise<void> | null, deviceId: string): void {
  try {
    setSinkId(deviceId)?.catch(() => {});
  } catch {
    // An output the element refuses leaves it on the system default.
  }
}
