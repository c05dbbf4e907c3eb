#!/usr/bin/env bash
# Builds the Debian package from the build folder into a temporary folder, then lists what it
# holds and what it depends on, and checks both.
set -euo pipefail
build="$1"
app_id="$2"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; fail "cpack failed"; }
debs=("$out"/*.deb)
[[ -f "${debs[0]}" ]] || fail "cpack made no .deb"
deb="${debs[0]}"
echo "package: $(basename "$deb")"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
echo "--- contents"
echo "$contents"
for wanted in ./usr/bin/tolvan \
  "./usr/share/applications/$app_id.desktop" \
  "./usr/share/metainfo/$app_id.metainfo.xml" \
  "./usr/share/icons/hicolor/48x48/apps/$app_id.png" \
  "./usr/share/icons/hicolor/scalable/apps/$app_id.svg"; do
  grep -qxF "$wanted" <<<"$contents" || fail "the package lacks $wanted"
done
if grep -E '^\./usr/bin/[^/]+$' <<<"$contents" | grep -vqxF ./usr/bin/tolvan; then
  fail "the package carries other programs"
fi

[[ "$(dpkg-deb -f "$deb" Package)" == tolvan ]] || fail "the package is not named tolvan"
depends=$(dpkg-deb -f "$deb" Depends)
echo "--- depends"
tr ',' '\n' <<<"$depends" | sed 's/^ //'
# Found from the binary's libraries, and named by hand for what loads at run time.
for wanted in libqt6core6 libqt6gui6 libqt6quick6 libqt6dbus6 libqt6keychain1 libqt6sql6 libgstreamer1.0-0 \
  qml6-module-qtquick-controls qml6-module-qt5compat-graphicaleffects libqt6sql6-sqlite gstreamer1.0-nice fonts-inter; do
  grep -qE "(^|, )$wanted( |,|$)" <<<"$depends" || fail "Depends does not name $wanted"
done

# Every library the packaged binary asks for is found.
mkdir "$out/root"
dpkg-deb -x "$deb" "$out/root"
if ldd "$out/root/usr/bin/tolvan" | grep -q "not found"; then
  fail "the packaged binary misses libraries: $(ldd "$out/root/usr/bin/tolvan" | grep "not found")"
fi

echo "package check: 1 passed, 0 failed"
