#!/usr/bin/env bash
# Installs what is missing, builds incrementally and starts the client.
# Without a display the client runs briefly under Xvfb and leaves a
# screenshot of its main window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh zemlar zemlar-server >/dev/null
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

# --live: talk to the stand-in monitoring server instead of the demo. The
# server, the stand-in archive (FTP, the same routes' last 7 days as day
# files) and a separate options file (objects 12, 15, 20; login and password
# "kvarnoplit") live under build/live-home, so the user's own options stay.
live=""
if [ "${1:-}" = "--live" ]; then
  shift
  live="$PWD/build/live-home"
  mkdir -p "$live/data/Zemlar 2011 Personal" "$live/run"
  chmod 700 "$live/run"
  # Prints the port of the "<name> listening on 127.0.0.1:PORT" line of a log.
  wait_port() {
    local name=$1 log=$2 port=""
    for _ in $(seq 100); do
      port=$(sed -n "s/^$name listening on 127\.0\.0\.1:\([0-9]*\)\$/\1/p" "$log")
      [ -n "$port" ] && break
      sleep 0.1
    done
    echo "$port"
  }
  pids=()
  trap 'kill "${pids[@]}" 2>/dev/null' EXIT
  build/bin/zemlar-server --write-archive "$live/archive" >/dev/null
  build/bin/zemlar-server --port 0 --channel-test-ms 5000 --photo-archive "$live/archive" >"$live/server.log" 2>&1 &
  pids+=($!)
  /usr/bin/python3 tools/zemlar-archive/zemlar_archive.py --root "$live/archive" --port 0 \
    >"$live/archive.log" 2>&1 &
  pids+=($!)
  port=$(wait_port zemlar-server "$live/server.log")
  [ -n "$port" ] || { echo "zemlar-server did not start, see $live/server.log"; exit 1; }
  archive_port=$(wait_port zemlar-archive "$live/archive.log")
  [ -n "$archive_port" ] || { echo "zemlar-archive did not start, see $live/archive.log"; exit 1; }
  sed -e "s/@PORT@/$port/" -e "s/@ARCHIVEPORT@/$archive_port/" scripts/live-options.ini \
    >"$live/data/Zemlar 2011 Personal/Zemlar_2011_Personal.ini"
  echo "Live mode: zemlar-server on 127.0.0.1:$port (log: $live/server.log)," \
    "archive on 127.0.0.1:$archive_port (log: $live/archive.log)"
  export XDG_DATA_HOME="$live/data" XDG_RUNTIME_DIR="$live/run"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  build/bin/zemlar "$@"
  exit $?
fi

shot="$PWD/build/screenshots/main-window${live:+-live}.png"
echo "No display: running the client under Xvfb for a short run..."
xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
  build/bin/zemlar --screenshot "$shot" --quit-after "${ZEMLAR_DEMO_MS:-10000}" "$@"
