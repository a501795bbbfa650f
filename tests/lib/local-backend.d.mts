export function backendExecutable(): string;

export interface BackendExit {
  code: number | null;
  signal: NodeJS.Signals | null;
}

export class LocalBackend {
  static start(options?: { dataDir?: string; args?: string[] }): Promise<LocalBackend>;
  readonly dataDir: string;
  readonly mailboxDir: string;
  readonly url: string;
  readonly port: number;
  readonly publishableKey: string;
  readonly jwtSecret: string;
  start(): Promise<void>;
  output(): string;
  kill(signal?: NodeJS.Signals): void;
  stop(): Promise<BackendExit>;
  restart(): Promise<void>;
  dispose(): Promise<void>;
  sql(statement: string): string;
}
