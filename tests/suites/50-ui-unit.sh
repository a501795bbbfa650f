#!/usr/bin/env bash
# Pages: type check (svelte-check) and the logic unit tests (Vitest, ui/**/*.test.ts).
set -euo pipefail
cd "$(dirname "$0")/../.."
npx --no-install svelte-kit sync
npx --no-install svelte-check --tsconfig ./tsconfig.json --threshold error --output human
npx --no-install vitest run --config vitest.config.ts
