#!/usr/bin/env bash
# Starts the local Firebird 3 server on 127.0.0.1:3050 (no systemd needed) and makes sure
# SYSDBA has the password the suite connects with.
set -euo pipefail
PASSWORD=quillbert

port_open() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }

if ! port_open; then
  if [ -x /etc/init.d/firebird3.0 ]; then
    /etc/init.d/firebird3.0 start >/dev/null 2>&1 || true
  fi
  if ! port_open; then
    runuser -u firebird -- /usr/sbin/fbguard -daemon -forever >/dev/null 2>&1 || true
  fi
  for _ in $(seq 1 60); do port_open && break; sleep 0.5; done
fi
port_open || { echo "Firebird did not start on 127.0.0.1:3050" >&2; exit 1; }

# Folder for test and demo databases: upper-case names, writable by the server.
mkdir -p /QUENAR_TESTS && chmod 1777 /QUENAR_TESTS

# An earlier install may have set another SYSDBA password: align it (users are managed
# from any attachment, so a throwaway database serves).
probe() {
  echo "CREATE DATABASE 'localhost:/QUENAR_TESTS/PASSWORD_PROBE.FDB' USER 'SYSDBA' PASSWORD '$1'; $2 DROP DATABASE;" \
    | isql-fb -q >/dev/null 2>&1
}
rm -f /QUENAR_TESTS/PASSWORD_PROBE.FDB
if ! probe "$PASSWORD" ""; then
  OLD=$(sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' /etc/firebird/3.0/SYSDBA.password 2>/dev/null || true)
  rm -f /QUENAR_TESTS/PASSWORD_PROBE.FDB
  probe "${OLD:-masterkey}" "ALTER USER SYSDBA PASSWORD '$PASSWORD'; COMMIT;" \
    || { echo "Could not set the SYSDBA password" >&2; exit 1; }
  sed -i "s/^ISC_PASSWORD=.*/ISC_PASSWORD=\"$PASSWORD\"/" /etc/firebird/3.0/SYSDBA.password 2>/dev/null || true
fi
echo "Firebird is up on 127.0.0.1:3050"
