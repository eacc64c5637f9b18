#!/usr/bin/env bash
# Installs every Debian package the build, the demo and the tests need, then
# the npm packages (scripts/install-npm.sh, into build/npm). Idempotent:
# packages already present are left alone, and apt is only asked when
# something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  openjdk-17-jdk-headless
  android-liblog-dev
  googletest libgtest-dev libgmock-dev
  junit5
  clang libclang-rt-dev llvm
  g++-arm-linux-gnueabihf qemu-user
  abigail-tools binutils
  mini-soong soong
  libbenchmark-dev libmsgpack-dev libspdlog-dev libconcurrentqueue-dev libinih-dev
  libexpat1-dev libgeographiclib-dev
  valgrind python3 python3-jsonschema
  chromium
  nodejs
)

# One dpkg-query for every package: it names each installed one (and is
# silent, apart from its error status, about packages it does not know).
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" { printf "%s ", $1 }' || true)"
missing=()
for p in "${packages[@]}"; do
  if [[ "$installed" != *" $p "* ]]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

bash "$(dirname "${BASH_SOURCE[0]}")/install-npm.sh"
