#!/usr/bin/env bash
# The page: builds frontend/dist and runs its unit tests (Vitest) and its page tests (Debian's chromium).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cd "$here/frontend"
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
npm run build
npm test
