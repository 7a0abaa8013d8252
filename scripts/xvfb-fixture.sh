#!/usr/bin/env bash
# The X server the X11 tests run against, started and stopped by the test command.
#   xvfb-fixture.sh start <dir> [<width>x<height> [<dpi>]]: starts Xvfb (1600x900, 24 bits,
#     144 dpi unless given) on a display number it finds free itself, writes ":<n>" to
#     <dir>/display and its output to <dir>/xvfb.log. Without Xvfb installed it writes no
#     display file and the X11 tests skip. A test starts a screen of another size this way.
#   xvfb-fixture.sh stop <dir>: ends the Xvfb that start began (by its process id).
set -u
cmd=${1:-}
dir=${2:-}
size=${3:-1600x900}
dpi=${4:-144}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start <dir> [<width>x<height> [<dpi>]] | stop <dir>" >&2; exit 2; }

case "$cmd" in
start)
  mkdir -p "$dir"
  rm -f "$dir/display" "$dir/display.fd" "$dir/pid"
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed: the X11 tests skip" >&2
    exit 0
  fi
  # -displayfd: Xvfb takes the first free display number and reports it once it is ready.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -dpi "$dpi" -nolisten tcp -noreset \
    3>"$dir/display.fd" >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/pid"
  for _ in $(seq 200); do
    if [ -s "$dir/display.fd" ]; then
      echo ":$(head -n1 "$dir/display.fd")" >"$dir/display"
      exit 0
    fi
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.05
  done
  echo "Xvfb did not start; see $dir/xvfb.log" >&2
  exit 1
  ;;
stop)
  if [ -f "$dir/pid" ]; then
    kill "$(cat "$dir/pid")" 2>/dev/null
    rm -f "$dir/pid"
  fi
  rm -f "$dir/display" "$dir/display.fd"
  exit 0
  ;;
*)
  echo "usage: $0 start <dir> [<width>x<height> [<dpi>]] | stop <dir>" >&2
  exit 2
  ;;
esac
