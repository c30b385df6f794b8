#!/usr/bin/env bash
# A PostgreSQL server for the tests: a fresh cluster in DIR, reached only through a Unix
# socket in DIR (no TCP), database "rxtest" owned by role "rxtest", local connections trusted.
#   pgserver.sh start DIR    make the cluster and start it (a stale one in DIR goes first)
#   pgserver.sh stop DIR     stop it and remove DIR, whatever state it is in
#   pgserver.sh halt DIR     stop the server, keep the cluster (a test's outage)
#   pgserver.sh resume DIR   start the halted server again
# The server refuses to run as root: as root it runs as the unprivileged user "nobody".
set -euo pipefail
cmd=${1:?usage: pgserver.sh start|stop|halt|resume DIR}
dir=${2:?usage: pgserver.sh start|stop|halt|resume DIR}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "pgserver.sh: no PostgreSQL server found under /usr/lib/postgresql (scripts/deps.sh installs it)" >&2
  exit 1
fi
owner=()
if [ "$(id -u)" -eq 0 ]; then
  owner=(runuser -u nobody --)
fi
data=$dir/data
# The server runs from a folder its user can enter.
cd /

pg_ctl() { "${owner[@]}" "$bin/pg_ctl" -D "$data" "$@"; }
running() { [ -f "$data/postmaster.pid" ] && pg_ctl status >/dev/null 2>&1; }

case $cmd in
  start)
    if [ -d "$data" ] && running; then
      pg_ctl stop -m immediate >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    chmod 0755 "$dir"
    if [ ${#owner[@]} -gt 0 ]; then
      chown nobody "$dir"
    fi
    "${owner[@]}" "$bin/initdb" -D "$data" -U rxtest --auth=trust --encoding=UTF8 --locale=C.UTF-8 \
      >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    pg_ctl start -w -t 60 -l "$dir/server.log" \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off -c max_connections=50" \
      >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    "$bin/createdb" -h "$dir" -U rxtest rxtest
    echo "PostgreSQL for the tests: postgresql:///rxtest?host=$dir&user=rxtest"
    ;;
  stop)
    if [ -d "$data" ]; then
      pg_ctl stop -m fast -w >/dev/null 2>&1 || pg_ctl stop -m immediate >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
  halt)
    pg_ctl stop -m fast -w >/dev/null
    ;;
  resume)
    pg_ctl start -w -t 60 -l "$dir/server.log" \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off -c max_connections=50" >/dev/null
    ;;
  *)
    echo "pgserver.sh: unknown command $cmd" >&2
    exit 2
    ;;
esac
