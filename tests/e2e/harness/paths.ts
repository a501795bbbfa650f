import { fileURLToPath } from 'node:url';
import { resolve } from 'node:path';

export const REPO_ROOT = resolve(fileURLToPath(new URL('../../..', import.meta.url)));
export const RESULTS_DIR = resolve(REPO_ROOT, 'test-results');
export const BUILD_DIR = resolve(REPO_ROOT, process.env.KIVORO_BUILD_DIR ?? 'out');
export const BACKEND_BINARY = process.env.KIVORO_BACKEND_BIN ?? resolve(BUILD_DIR, 'backend/local/kivoro-local-backend');
export const CHROMIUM = process.env.KIVORO_CHROMIUM ?? '/usr/bin/chromium';
