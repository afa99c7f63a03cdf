#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the team-library tests and benchmark:
# initdb in a temporary folder, listening on 127.0.0.1 only, on a free port.
#
#   scripts/test-postgres.sh start   start it; writes the variables to use
#                                    into $CODEWRITER_TEST_PG_STATE/env
#   scripts/test-postgres.sh stop    stop it and remove its folder
#
# The state folder defaults to <build>/test-postgres. As root, the cluster
# runs as the unprivileged user "nobody" (the server refuses to run as root).
# The superuser "codewriter" logs in without a password from 127.0.0.1;
# "codewriter_pw" must give its password (scram-sha-256).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
state="${CODEWRITER_TEST_PG_STATE:-${CODEWRITER_BUILD_DIR:-$root/build}/test-postgres}"
envfile="$state/env"

bindir() {
  local d
  d="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
  if [ -z "$d" ] || [ ! -x "$d/initdb" ]; then
    echo "test-postgres: no PostgreSQL server found (Debian package postgresql; scripts/setup.sh installs it)" >&2
    exit 1
  fi
  echo "$d"
}

# Runs a command as the cluster's owner.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

start() {
  if [ -f "$envfile" ]; then
    # shellcheck disable=SC1090
    . "$envfile"
    if [ -d "${CODEWRITER_TEST_PG_DIR:-}" ] && as_owner "$(bindir)/pg_ctl" -D "$CODEWRITER_TEST_PG_DIR/data" status >/dev/null 2>&1; then
      echo "test-postgres: already running ($CODEWRITER_TEST_PG_URL)"
      return 0
    fi
    rm -f "$envfile"
  fi
  local bin dir port password tries=0
  bin="$(bindir)"
  mkdir -p "$state"
  dir="$(mktemp -d /tmp/codewriter-pg.XXXXXX)"
  if [ "$(id -u)" -eq 0 ]; then chown "nobody:$(id -gn nobody)" "$dir"; fi
  chmod 700 "$dir"
  as_owner "$bin/initdb" -D "$dir/data" -U codewriter -E UTF8 --locale=C.UTF-8 \
    --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; rm -rf "$dir"; exit 1; }
  as_owner tee "$dir/data/pg_hba.conf" >/dev/null <<HBA
local all codewriter                trust
host  all codewriter 127.0.0.1/32   trust
host  all all        127.0.0.1/32   scram-sha-256
HBA
  while :; do
    port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    port_free "$port" || continue
    if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
         -o "-c listen_addresses=127.0.0.1 -p $port -k $dir" start >/dev/null; then
      break
    fi
    tries=$((tries + 1))
    if [ "$tries" -ge 5 ]; then cat "$dir/server.log" >&2; rm -rf "$dir"; exit 1; fi
  done
  password="$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')"
  # The password goes in on standard input, not on a command line.
  "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U codewriter -d postgres >/dev/null <<SQL
CREATE ROLE codewriter_pw LOGIN CREATEDB PASSWORD '$password';
SQL
  cat >"$envfile" <<ENV
export CODEWRITER_TEST_PG_URL=postgresql://codewriter@127.0.0.1:$port/postgres
export CODEWRITER_TEST_PG_PASSWORD_URL=postgresql://codewriter_pw@127.0.0.1:$port/postgres
export CODEWRITER_TEST_PG_PASSWORD=$password
export CODEWRITER_TEST_PG_DIR=$dir
export CODEWRITER_TEST_PG_BIN=$bin
ENV
  chmod 600 "$envfile"
  echo "test-postgres: running on 127.0.0.1:$port (data in $dir); variables in $envfile"
}

stop() {
  [ -f "$envfile" ] || return 0
  # shellcheck disable=SC1090
  . "$envfile"
  if [ -d "${CODEWRITER_TEST_PG_DIR:-}" ]; then
    as_owner "$CODEWRITER_TEST_PG_BIN/pg_ctl" -D "$CODEWRITER_TEST_PG_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$CODEWRITER_TEST_PG_DIR"
  fi
  rm -f "$envfile"
  echo "test-postgres: stopped"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: scripts/test-postgres.sh start|stop" >&2; exit 2 ;;
esac
