// The page-host bridge as the desktop host installs it before page scripts run.

export type WindowLabel = 'main' | 'overlay';

export interface BridgeEvent<P = unknown> {
  event: string;
  id: number;
  payload: P;
}

export interface HostBridge {
  windowLabel: WindowLabel;
  invoke(operation: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (e: BridgeEvent) => void): Promise<() => Promise<void>>;
  emit(event: string, payload?: unknown): Promise<void>;
}

export interface WebviewOptions {
  label: string;
  url: string;
  title: string;
  width: number;
  height: number;
  x: number;
  y: number;
  alwaysOnTop: boolean;
  decorations: boolean;
  transparent: boolean;
  skipTaskbar: boolean;
  resizable: boolean;
  shadow: boolean;
  focus: boolean;
}

/** What a check that found a newer version answers; the page reads only `version`. */
export interface UpdateInfo {
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

/** Every host operation: its arguments and what it resolves to. */
export interface HostOperations {
  'window.minimize': { args: undefined; result: void };
  'window.toggleMaximize': { args: undefined; result: void };
  'window.close': { args: { label: WindowLabel }; result: void };
  'window.startMove': { args: undefined; result: void };
  'window.toggleMaximizeByDoublePress': { args: undefined; result: void };
  'window.list': { args: undefined; result: string[] };
  'window.outerPosition': { args: { label: WindowLabel }; result: { x: number; y: number } };
  'webview.create': { args: WebviewOptions; result: void };
  'event.emit': { args: { event: string; payload?: unknown }; result: void };
  'event.listen': { args: { event: string }; result: number };
  'event.unlisten': { args: { event: string; id: number }; result: void };
  'app.version': { args: undefined; result: string };
  'notification.isPermissionGranted': { args: undefined; result: boolean };
  'notification.requestPermission': { args: undefined; result: string };
  'notification.show': { args: { title: string; body: string }; result: void };
  'opener.openUrl': { args: { url: string }; result: void };
  'updater.check': { args: undefined; result: UpdateInfo | null };
  'updater.downloadAndInstall': { args: undefined; result: void };
  'process.restart': { args: undefined; result: void };
}

export type HostOperation = keyof HostOperations;
