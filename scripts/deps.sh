#!/usr/bin/env bash
# Installs every Debian and npm package that the build, the client and the tests need.
# Idempotent and quick when everything is present. Runs as root (no sudo) on Debian 12.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # native host
  libcurl4-openssl-dev libbrotli-dev brotli nlohmann-json3-dev libsodium-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libsecret-1-dev libnotify-dev
  # crm-api
  libboost1.81-dev libsqlite3-dev libssl-dev openssl ca-certificates
  # crm-api on PostgreSQL: libpq, and the server the tests start in a private cluster
  libpq-dev postgresql-15
  # tests, benchmarks, desktop runs
  libgtest-dev libgmock-dev libbenchmark-dev webkit2gtk-driver xvfb xauth dbus-x11 gnome-keyring
  minisign jq wrk imagemagick curl ccache iproute2 libglib2.0-bin
  # packages: checks of the .deb files, the desktop entry and the AppStream metainfo; Cyrillic fonts
  lintian desktop-file-utils appstream fonts-dejavu-core
  # web UI
  nodejs npm
)

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
# The machine image may carry its own Node.js outside dpkg; keep it when it is new enough.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  missing=("${missing[@]/nodejs}")
  missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]}"

if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm packages of the web UI: install when the lock file changed since the last install.
if [[ -f ui/package.json ]]; then
  stamp=ui/node_modules/.kcrm-lock-stamp
  want=$(sha256sum ui/package.json ui/package-lock.json 2>/dev/null | sha256sum | cut -d' ' -f1)
  if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$want" ]]; then
    echo "deps: installing npm packages of ui/"
    if [[ -f ui/package-lock.json ]]; then
      (cd ui && npm ci --no-audit --no-fund --loglevel=error)
    else
      (cd ui && npm install --no-audit --no-fund --loglevel=error)
    fi
    echo "$want" >"$stamp"
  fi
fi
