import { fileURLToPath } from 'node:url';
import { resolve } from 'node:path';

export const REPO_ROOT = resolve(fileURLToPath(new URL('../../..', import.meta.url)));
export const RESULTS_DIR = resolve(REPO_ROOT, 'test-results');
export const CHROMIUM = process.env.KIVORO_CHROMIUM ?? '/usr/bin/chromium';
