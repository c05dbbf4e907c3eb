#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop reads from it: the
# launcher entry, the icons, and the software-centre description. Needs no network.
set -euo pipefail
build="$1"
app_id="$2"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

[[ -x "$prefix/bin/tolvan" ]] || fail "no binary at bin/tolvan"
entry="$prefix/share/applications/$app_id.desktop"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
[[ -f "$entry" ]] || fail "no desktop entry at ${entry#"$prefix"/}"
[[ -f "$metainfo" ]] || fail "no metainfo at ${metainfo#"$prefix"/}"

desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
grep -qx "Icon=$app_id" "$entry" || fail "the entry does not name the icon $app_id"
grep -qx "Exec=tolvan %U" "$entry" || fail "the entry does not start the installed binary"

# --no-net: the check must not wait on, or depend on, the network.
appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli refused the metainfo"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
  || fail "the metainfo does not launch the desktop entry"

# Every usual hicolor size, each a PNG of exactly that size, and the scalable drawing.
for px in 16 22 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${px}x${px}/apps/$app_id.png"
  [[ -f "$icon" ]] || fail "no ${px}px icon"
  # Width and height stand big-endian at bytes 16 and 20 of a PNG.
  read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$icon")
  [[ "$w" == "$px" && "$h" == "$px" ]] || fail "the ${px}px icon is ${w}x${h}"
done
[[ -f "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" ]] || fail "no scalable icon"

# Only the app goes into the prefix: no test, bench or stand-in service binaries.
extra=$(find "$prefix/bin" -type f ! -name tolvan)
[[ -z "$extra" ]] || fail "unexpected files installed: $extra"

echo "install check: 1 passed, 0 failed"
