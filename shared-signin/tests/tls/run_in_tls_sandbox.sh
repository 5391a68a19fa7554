#!/usr/bin/env bash
# Runs a test command in a private mount namespace (root needed) where
# app.talvo.io resolves to a per-run loopback address served by
# tls_server.py, and the system's trust store holds only a per-run test CA.
# The command finds the server's folder in TALVO_TLS_SERVER_DIR, and the
# hosts file and the resolver settings (a copy of the system's), which it may
# rewrite in place, in TALVO_TLS_HOSTS_FILE and TALVO_TLS_RESOLV_FILE.
# Usage: run_in_tls_sandbox.sh TEST_BINARY [ARGS...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Listing the tests needs no server.
for arg in "$@"; do
  if [[ $arg == --gtest_list_tests ]]; then exec "$@"; fi
done

if [[ -z ${TALVO_TLS_SANDBOX_INSIDE:-} ]]; then
  export TALVO_TLS_SANDBOX_INSIDE=1
  exec unshare --mount --propagation private "$0" "$@"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/talvo-tls.XXXXXX")"
server_pid=""
test_pid=""
# The test and the server end with this script, also when it is stopped.
cleanup() {
  for pid in $test_pid $server_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A test CA and a server certificate for app.talvo.io signed by it.
(
  cd "$work"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout ca.key -out ca.pem -days 2 -subj "/CN=talvo sign-in test CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout server.key -out server.csr -subj "/CN=app.talvo.io" 2>/dev/null
  printf 'subjectAltName=DNS:app.talvo.io\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    >server.ext
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -out server.pem -days 2 -extfile server.ext 2>/dev/null
)

mkdir -p "$work/server" "$work/certs"
python3 "$here/tls_server.py" --cert "$work/server.pem" --key "$work/server.key" \
  --dir "$work/server" &
server_pid=$!
for _ in $(seq 200); do
  [[ -f $work/server/address ]] && break
  kill -0 "$server_pid" 2>/dev/null || { echo "tls_server.py did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -f $work/server/address ]] || { echo "tls_server.py did not listen" >&2; exit 1; }

printf '127.0.0.1 localhost\n%s app.talvo.io\n' "$(cat "$work/server/address")" >"$work/hosts"
cp "$work/ca.pem" "$work/certs/ca-certificates.crt"
cp /etc/resolv.conf "$work/resolv.conf"
mount --bind "$work/hosts" /etc/hosts
mount --bind "$work/resolv.conf" /etc/resolv.conf
mount --bind "$work/certs" /etc/ssl/certs

unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
export TALVO_TLS_SERVER_DIR="$work/server" TALVO_TLS_HOSTS_FILE="$work/hosts" \
  TALVO_TLS_RESOLV_FILE="$work/resolv.conf"
"$@" &
test_pid=$!
status=0
wait "$test_pid" || status=$?
test_pid=""
exit "$status"
