// The one backend client of the main page, created at module load and never replaced.
import { createClient } from '@supabase/supabase-js';
import { settings } from './settings';

export const backend = createClient(settings.backendUrl, settings.publishableKey);

export type Backend = typeof backend;
