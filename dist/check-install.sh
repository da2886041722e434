#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: every file where it belongs, and the
# installed kerbwright-cli finding its catalogue there, or, when the installed
# folder cannot be written, in a per-user copy.
#   check-install.sh BUILD_FOLDER
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in bin/kerbwright bin/kerbwright-cli share/kerbwright/data/preview.bmp share/kerbwright/data/WalkStyles.kwf \
         share/kerbwright/data/models/army/model.des share/kerbwright/data/heads/cath/model.des \
         share/applications/org.kerbwright.Kerbwright.desktop share/metainfo/org.kerbwright.Kerbwright.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.kerbwright.Kerbwright.svg \
         share/icons/hicolor/256x256/apps/org.kerbwright.Kerbwright.png; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ "$(find "$prefix/share/kerbwright/data/models" -name model.des | wc -l)" -eq \
  "$(find "$(dirname "$0")/../data/models" -name model.des | wc -l)" ] || fail "the catalogue is incomplete"

mkdir -p "$work/home"
HOME=$work/home "$prefix/bin/kerbwright-cli" info >"$work/info"
grep -qx "data folder: $prefix/share/kerbwright/data/" "$work/info" || fail "writable install: $(cat "$work/info")"
[ ! -e "$work/home/.local" ] || fail "a writable install made a per-user copy"

# Read-only, as a system-wide installation is to its users.
chmod -R a-w "$prefix/share/kerbwright"
run=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$work/home"
  run=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
env -i HOME="$work/home" "${run[@]}" "$prefix/bin/kerbwright-cli" info >"$work/info"
grep -qx "data folder: $work/home/.local/share/Kerbwright/data/" "$work/info" || fail "read-only install: $(cat "$work/info")"
[ -f "$work/home/.local/share/Kerbwright/data/models/army/model.des" ] || fail "the catalogue was not copied"
echo "ok"
