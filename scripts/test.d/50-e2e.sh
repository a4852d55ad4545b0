#!/usr/bin/env bash
# End-to-end tests of the real program: builds the e2e preset (release-like, WebDriver automation allowed)
# and drives it under Xvfb on a private D-Bus session with stand-in tray host, notification server and opener.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cd "$here"

# WebKitWebDriver talks WebKit's private automation protocol: its package must match the library exactly.
driver_version=$(dpkg-query -W -f='${Version}' webkit2gtk-driver)
webkit_version=$(dpkg-query -W -f='${Version}' libwebkit2gtk-4.1-0)
if [ "$driver_version" != "$webkit_version" ]; then
  echo "50-e2e: webkit2gtk-driver $driver_version does not match libwebkit2gtk-4.1-0 $webkit_version" >&2
  exit 1
fi

cmake --preset e2e >/dev/null
cmake --build --preset e2e -j6

cd tests/e2e
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
export LAUNCHER_BINARY="$here/build/e2e/src/shell/varnholt-launcher"
export LAUNCHER_NEXT_BINARY="$here/build/e2e/src/shell/varnholt-launcher-next"  # the newer release of the update test
export NO_AT_BRIDGE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1
timeout 600 xvfb-run -a -s "-screen 0 1024x800x24" \
  dbus-run-session -- node --test --test-concurrency=1 ./*.test.mjs 2>&1 \
  | grep -v -e "^dbus-daemon\[" -e "SpiRegistry daemon is running"
exit "${PIPESTATUS[0]}"
