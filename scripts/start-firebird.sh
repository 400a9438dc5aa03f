#!/usr/bin/env bash
# Makes sure the local Firebird 3 server answers on 127.0.0.1:3050 (no systemd needed), that
# SYSDBA has the password the tests connect with and that the test folder exists, owned by the
# server's user.
#
# A server that already answers is left alone and nothing is recorded. A server this script
# starts is recorded (its guardian's and its server's pid and start time) in $STATE, so that
# scripts/stop-firebird.sh stops that one and nothing else.
#
# QUENAR_TEST_FOLDER (default /QUENAR_TESTS) and QUENAR_TEST_PASSWORD (default the suite's)
# are the ones the tests read. QUENAR_FIREBIRD_PORT and QUENAR_FIREBIRD_RUN (with FIREBIRD and
# FIREBIRD_LOCK naming another configuration) start a second server, e.g. to try these scripts
# beside the usual one.
set -euo pipefail
PORT=${QUENAR_FIREBIRD_PORT:-3050}
PASSWORD=${QUENAR_TEST_PASSWORD:-quillbert}
FOLDER=${QUENAR_TEST_FOLDER:-/QUENAR_TESTS}
STATE=${QUENAR_FIREBIRD_STATE:-/run/quenar-firebird.started}
RUNDIR=${QUENAR_FIREBIRD_RUN:-/run/firebird3.0}
PIDFILE=$RUNDIR/firebird.pid

# Ready means the server answered an attachment (to its service manager), whatever it said
# about the password; an open port alone is not enough.
answers() {
  local out
  out=$(fbsvcmgr 127.0.0.1/$PORT:service_mgr -user SYSDBA -password "$PASSWORD" \
    -info_server_version 2>&1) && return 0
  grep -qiE 'user name and password|password are not defined|login' <<<"$out"
}

start_time() { awk '{print $22}' "/proc/$1/stat" 2>/dev/null; }

if answers; then
  echo "Firebird already answers on 127.0.0.1:$PORT; nothing started"
else
  install -d -o firebird -g firebird -m 0755 "$RUNDIR"
  rm -f "$PIDFILE"
  # The guardian forks into the background; it writes the server's pid, and is its parent.
  runuser -u firebird -- /usr/sbin/fbguard -daemon -forever -pidfile "$PIDFILE"
  for _ in $(seq 1 120); do answers && break; sleep 0.5; done
  answers || { echo "Firebird did not answer on 127.0.0.1:$PORT" >&2; exit 1; }
  server=$(cat "$PIDFILE")
  guard=$(ps -o ppid= -p "$server" | tr -d ' ')
  [ "$(ps -o comm= -p "$guard")" = fbguard ] || { echo "no guardian above pid $server" >&2; exit 1; }
  mkdir -p "$(dirname "$STATE")"
  printf 'guard %s %s\nserver %s %s\n' "$guard" "$(start_time "$guard")" \
    "$server" "$(start_time "$server")" >"$STATE"
  echo "Firebird started (guardian $guard, server $server), recorded in $STATE"
fi

# Test and demo databases: upper-case names, written by the server, not by everyone.
install -d -o firebird -g firebird -m 0770 "$FOLDER"
chown firebird:firebird "$FOLDER"
chmod 0770 "$FOLDER"

# An earlier install may have set another SYSDBA password: align it (users are managed
# from any attachment, so a throwaway database serves).
probe() {
  echo "CREATE DATABASE '127.0.0.1/$PORT:$FOLDER/PASSWORD_PROBE.FDB' USER 'SYSDBA' PASSWORD '$1'; $2 DROP DATABASE;" \
    | isql-fb -q >/dev/null 2>&1
}
rm -f "$FOLDER/PASSWORD_PROBE.FDB"
if ! probe "$PASSWORD" ""; then
  OLD=$(sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' /etc/firebird/3.0/SYSDBA.password 2>/dev/null || true)
  rm -f "$FOLDER/PASSWORD_PROBE.FDB"
  probe "${OLD:-masterkey}" "ALTER USER SYSDBA PASSWORD '$PASSWORD'; COMMIT;" \
    || { echo "Could not set the SYSDBA password" >&2; exit 1; }
  sed -i "s/^ISC_PASSWORD=.*/ISC_PASSWORD=\"$PASSWORD\"/" /etc/firebird/3.0/SYSDBA.password 2>/dev/null || true
fi
echo "Firebird is up on 127.0.0.1:$PORT"
