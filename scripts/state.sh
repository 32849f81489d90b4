#!/usr/bin/env bash
# Generates the untracked deployment state that the dev profile needs, when missing:
# a development CA and a localhost server certificate, and the update signing key pair.
# Nothing here is ever committed; every value is made fresh on each machine.
set -euo pipefail
cd "$(dirname "$0")/.."
STATE=${KCRM_STATE_DIR:-$PWD/.state}
mkdir -p "$STATE"
chmod 700 "$STATE"

if [[ ! -f "$STATE/dev-ca.pem" || ! -f "$STATE/server.pem" ]]; then
  echo "state: generating the development CA and the localhost certificate"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 \
    -subj "/CN=KALDEROVIN CRM development CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$STATE/dev-ca.key" -out "$STATE/dev-ca.pem" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
    -subj "/CN=localhost" -keyout "$STATE/server.key" -out "$STATE/server.csr" 2>/dev/null
  openssl x509 -req -in "$STATE/server.csr" -CA "$STATE/dev-ca.pem" -CAkey "$STATE/dev-ca.key" \
    -CAcreateserial -days 825 -out "$STATE/server.pem" \
    -extfile <(printf 'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n') 2>/dev/null
  rm -f "$STATE/server.csr"
  chmod 600 "$STATE"/*.key
fi

if [[ ! -f "$STATE/update-key.pub" || ! -f "$STATE/update-key.sec" ]]; then
  echo "state: generating the update signing key pair"
  rm -f "$STATE/update-key.pub" "$STATE/update-key.sec"
  minisign -G -W -p "$STATE/update-key.pub" -s "$STATE/update-key.sec" >/dev/null
  chmod 600 "$STATE/update-key.sec"
fi

if [[ ! -f "$STATE/supplier-key.hex" ]]; then
  echo "state: generating the key that seals supplier API credentials"
  (umask 077 && openssl rand -hex 32 >"$STATE/supplier-key.hex")
fi
