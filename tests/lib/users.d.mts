import type { Session, SupabaseClient, User } from '@supabase/supabase-js';

/** Where a backend is reached: a LocalBackend, or { url, publishableKey } of one. */
export interface BackendAddress {
  url: string;
  publishableKey: string;
}

export interface TestUser {
  name: string;
  email: string;
  password: string;
  id: string;
  user: User;
  session: Session;
  /** The session's access token. */
  token: string;
  /** A backend client signed in as this user (for seeding data). */
  client: SupabaseClient;
}

export const TEST_PASSWORD: string;
export function uniqueEmail(localPart?: string): string;
export function nodeClient(backend: BackendAddress): SupabaseClient;
export function signUp(backend: BackendAddress, name: string, options?: { email?: string; password?: string }): Promise<TestUser>;
export function createUser(backend: BackendAddress, name: string, options?: { email?: string; password?: string }): Promise<TestUser>;
export function createUsers(backend: BackendAddress, ...names: string[]): Promise<TestUser[]>;
