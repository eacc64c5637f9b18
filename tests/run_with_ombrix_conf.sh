#!/bin/sh
# run_with_ombrix_conf.sh CONTENTS COMMAND [ARGS...]
# Runs COMMAND in a private mount namespace whose /etc/ombrix.conf holds
# CONTENTS (an overlay on /etc; the machine's own file is never touched).
# Exits 77 (skipped) where mount namespaces are not available to this user.
set -eu
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null 2>&1; then
  echo "skipped: needs root and unshare for a private mount namespace"
  exit 77
fi
layer=$(mktemp -d)
trap 'rm -rf "$layer"' EXIT
printf '%s\n' "$1" >"$layer/ombrix.conf"
shift
unshare -m sh -c 'mount --make-rprivate / && mount -t overlay overlay -o "lowerdir=$0:/etc" /etc && exec "$@"' \
  "$layer" "$@"
