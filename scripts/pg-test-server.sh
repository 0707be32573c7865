#!/usr/bin/env bash
# A throwaway PostgreSQL server for the archive tests.
#   eval "$(bash scripts/pg-test-server.sh start)"   starts it and prints
#       export KIRO_TEST_POSTGRES_URL=...; export KIRO_TEST_POSTGRES_DIR=...
#   bash scripts/pg-test-server.sh stop DIR           stops it and removes DIR
# The server lives in a fresh temporary folder, listens only on a Unix
# socket in that folder (no TCP port, no system service), and trusts local
# connections of the user "kiro"; the role "kiro_pw", which a test may make,
# must give its password (scram-sha-256), as an office server asks. Run as
# root it runs as the "postgres" system user that the Debian package creates.
set -euo pipefail

find_bin() {
  local d
  for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && { echo "$d"; return 0; }
  done
  command -v initdb >/dev/null 2>&1 && { dirname "$(command -v initdb)"; return 0; }
  return 1
}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

case "${1:-}" in
  start)
    BIN=$(find_bin) || { echo "pg-test-server: initdb not found" >&2; exit 1; }
    DIR=$(mktemp -d /tmp/kiro-pg.XXXXXX)
    chmod 700 "$DIR"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$DIR"
    PORT=$(( 40000 + RANDOM % 20000 ))
    as_owner "$BIN/initdb" -D "$DIR/data" -U kiro -A trust -E UTF8 --no-locale >"$DIR/initdb.log" 2>&1 \
      || { cat "$DIR/initdb.log" >&2; exit 1; }
    { echo "local all kiro_pw scram-sha-256"; cat "$DIR/data/pg_hba.conf"; } >"$DIR/pg_hba.new"
    as_owner cp "$DIR/pg_hba.new" "$DIR/data/pg_hba.conf"
    rm -f "$DIR/pg_hba.new"
    as_owner "$BIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -w -t 60 \
      -o "-k $DIR -p $PORT -c listen_addresses= -F -c max_connections=60" start >/dev/null \
      || { cat "$DIR/server.log" >&2; exit 1; }
    echo "export KIRO_TEST_POSTGRES_URL='postgresql://kiro@/postgres?host=$DIR&port=$PORT'"
    echo "export KIRO_TEST_POSTGRES_DIR='$DIR'"
    ;;
  stop)
    DIR=${2:?folder}
    BIN=$(find_bin) || exit 0
    [ -d "$DIR/data" ] && as_owner "$BIN/pg_ctl" -D "$DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$DIR"
    ;;
  *)
    echo "usage: $0 start | stop DIR" >&2
    exit 2
    ;;
esac
