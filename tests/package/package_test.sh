#!/usr/bin/env bash
# Builds the Debian package from the build folder into a scratch folder, checks
# its control fields and files, validates its metadata, then unpacks it and
# converts pages with the unpacked program (and its render helper).
# Exit 77 (skip) where dpkg-deb is missing.
set -euo pipefail

usage="usage: package_test.sh <build folder> <source folder> <window library's file name>"
build=${1:?$usage}
source=${2:?$usage}
window_library=${3:?$usage}
for tool in dpkg-deb cpack objcopy; do
  command -v "$tool" >/dev/null || { echo "skip: $tool not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# --- the package ---
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/peelmark_*.deb)
field() { dpkg-deb -f "$deb" "$1"; }

# The version of the version record embedded in the program: four
# little-endian 16-bit numbers after the 8-byte tag of its section.
dpkg-deb -x "$deb" "$work/root"
objcopy -O binary --only-section=.peelmark_version "$work/root/usr/lib/peelmark/peelmark" "$work/record"
record_version=$(od -An -tu2 -j8 -N8 --endian=little "$work/record" | awk '{print $1"."$2"."$3"."$4}')

[ "$(field Package)" = peelmark ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$record_version" ] || fail "Version $(field Version) is not the record's $record_version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
for dependency in libqt6core6 libqt6widgets6 libqt6webenginecore6 libqscintilla2-qt6 libpcre2-16-0 libcurl4 libseccomp2 qt6-translations-l10n bubblewrap; do
  field Depends | grep -q "$dependency" || fail "Depends lacks $dependency: $(field Depends)"
done

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for expected in ./usr/bin/peelmark ./usr/lib/peelmark/peelmark ./usr/lib/peelmark/peelmark-render \
    "./usr/lib/peelmark/$window_library" \
    ./usr/lib/peelmark/license.txt ./usr/lib/peelmark/Languages/LanguageCodes.csv \
    ./usr/share/applications/example.tarnelo.Peelmark.desktop \
    ./usr/share/metainfo/example.tarnelo.Peelmark.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/peelmark.svg ./usr/share/icons/hicolor/48x48/apps/peelmark.png \
    ./usr/share/man/man1/peelmark.1.gz ./usr/share/doc/peelmark/copyright ./usr/share/doc/peelmark/changelog.gz; do
  grep -qx -- "$expected" <<<"$files" || fail "the package lacks $expected"
done
[ "$(readlink "$work/root/usr/bin/peelmark")" = ../lib/peelmark/peelmark ] || fail "usr/bin/peelmark is not the link"

# --- its metadata ---
if command -v lintian >/dev/null; then
  lintian "$deb" >"$work/lintian.log" 2>&1 || true
  if grep -q '^E:' "$work/lintian.log"; then cat "$work/lintian.log"; fail "lintian reports errors"; fi
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/root/usr/share/applications/example.tarnelo.Peelmark.desktop" || fail "desktop entry"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$work/root/usr/share/metainfo/example.tarnelo.Peelmark.metainfo.xml" >/dev/null \
    || fail "metainfo"
fi
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man -l "$work/root/usr/share/man/man1/peelmark.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page warnings: $warnings"
fi

# --- the unpacked program converts ---
# The package marks its folder as an installation's, so the settings are the
# user's, even though the unpacked folder is writable.
[ -f "$work/root/usr/lib/peelmark/installed" ] || fail "the package lacks its installation marker"
mkdir -p "$work/home/.config/TARNELO/Peelmark" "$work/runtime" && chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
export PEELMARK_SERVICE_HOST=127.0.0.1:9
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
printf '<html><body><p>Caf&eacute;</p><p style="display:none">hidden</p></body></html>' >"$work/page.html"
for method in Regex InternetExplorer; do
  printf '\xef\xbb\xbf[Settings]\r\nStripMethod=%s\r\n' "$method" >"$work/home/.config/TARNELO/Peelmark/settings.ini"
  rm -f "$work/page.txt"
  "$work/root/usr/bin/peelmark" -input "$work/page.html" -output "$work/page.txt" || fail "$method: exit $?"
  text=$(tr -d '\r' <"$work/page.txt")
  case "$method" in
    Regex) [ "$text" = $'Café\nhidden' ] || fail "$method gave: $text" ;;
    InternetExplorer) [ "$text" = 'Café' ] || fail "$method gave: $text" ;;
  esac
done
[ -z "$(find "$work/root/usr/lib/peelmark" -newer "$work/page.html" -print -quit)" ] \
  || fail "the program wrote into its installed folder"
echo "package $(basename "$deb") checked"
