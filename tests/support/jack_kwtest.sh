#!/bin/sh
# The JACK server of the test run (CTest fixture "jack_kwtest"): a dummy-driver server whose
# name the build folder gives ("kwtest-<hash>"), so that test runs of two build folders side by
# side never share a server. Usage: jack_kwtest.sh start|stop <log file> <pid file> [<name>].
# start: runs the server in the background with its output in the log, and waits until it
#        answers; a server of that name already running is used as it is (and left alone).
#        Without jackd it does nothing: the tests that need the server then skip.
# stop:  ends the server this fixture started, and only that one.
set -u
action=$1 log=$2 pidfile=$3 name=${4:-kwtest}

running() { [ "$(JACK_DEFAULT_SERVER=$name jack_wait -s "$name" -c 2>/dev/null)" = "running" ]; }

case "$action" in
start)
  rm -f "$pidfile"
  if ! command -v jackd >/dev/null 2>&1; then
    echo "jackd is not installed: the JACK tests skip" >"$log"
    exit 0
  fi
  if running; then
    echo "a server named $name is running already: used as it is" >"$log"
    exit 0
  fi
  JACK_NO_AUDIO_RESERVATION=1 setsid jackd --no-realtime -n "$name" -d dummy -r 48000 -p 256 >"$log" 2>&1 </dev/null &
  echo $! >"$pidfile"
  i=0
  while [ $i -lt 100 ]; do
    running && exit 0
    kill -0 "$(cat "$pidfile")" 2>/dev/null || break
    sleep 0.1
    i=$((i + 1))
  done
  echo "jackd did not start; its output:" >&2
  cat "$log" >&2
  exit 1
  ;;
stop)
  [ -f "$pidfile" ] || exit 0
  pid=$(cat "$pidfile")
  rm -f "$pidfile"
  kill "$pid" 2>/dev/null || exit 0
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  kill -9 "$pid" 2>/dev/null
  exit 0
  ;;
esac
echo "usage: $0 start|stop <log> <pid file> [<name>]" >&2
exit 2
