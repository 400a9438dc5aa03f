#!/usr/bin/env bash
# Stops the Firebird server that scripts/start-firebird.sh started, by the pids it recorded,
# and only when each pid is still the same process (same start time). A server it did not
# start is never touched.
set -u
STATE=${QUENAR_FIREBIRD_STATE:-/run/quenar-firebird.started}
if [ ! -f "$STATE" ]; then
  echo "No Firebird server was started by start-firebird.sh; nothing stopped"
  exit 0
fi

start_time() { awk '{print $22}' "/proc/$1/stat" 2>/dev/null; }
same() { [ -n "$1" ] && [ "$(start_time "$1")" = "$2" ]; }

read -r _ guard guard_start < <(grep '^guard ' "$STATE")
read -r _ server server_start < <(grep '^server ' "$STATE")

# The guardian first, or it would start the server again.
if same "$guard" "$guard_start"; then
  kill -TERM "$guard"
  for _ in $(seq 1 40); do same "$guard" "$guard_start" || break; sleep 0.25; done
fi
if same "$server" "$server_start"; then
  kill -TERM "$server"
  for _ in $(seq 1 60); do same "$server" "$server_start" || break; sleep 0.25; done
fi
if same "$guard" "$guard_start" || same "$server" "$server_start"; then
  echo "Firebird (guardian $guard, server $server) did not stop" >&2
  exit 1
fi
rm -f "$STATE"
echo "Stopped the Firebird server started by start-firebird.sh (guardian $guard, server $server)"
