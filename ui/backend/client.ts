// The one backend client of the main page, created at module load and never replaced.
import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import { settings } from './settings';
import type { Database } from './rows';

export type Backend = SupabaseClient<Database>;

export const backend: Backend = createClient<Database>(settings.backendUrl, settings.publishableKey);
