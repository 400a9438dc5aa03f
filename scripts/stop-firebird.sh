#!/usr/bin/env bash
# Stops the local Firebird server started by start-firebird.sh.
set -u
/etc/init.d/firebird3.0 stop >/dev/null 2>&1 || true
pkill -x fbguard 2>/dev/null || true
pkill -x firebird 2>/dev/null || true
