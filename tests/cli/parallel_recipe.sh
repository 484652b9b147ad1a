#!/usr/bin/env bash
# Runs the README's recipe for a list of files across the local cores with GNU
# parallel, and checks that every page got the text that a single conversion
# of it gives. Exit 77 (skip) when parallel is not installed.
set -euo pipefail

exe=${1:?usage: parallel_recipe.sh <peelmark executable>}
command -v parallel >/dev/null || { echo "skip: GNU parallel not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program in a folder of its own, so that its settings.ini and the
# probe of its folder stay in this test's folder.
mkdir -p "$work/app" "$work/home/.config" "$work/runtime" "$work/site/news/2024" "$work/reference"
chmod 700 "$work/runtime"
cp "$exe" "$(dirname "$exe")/libpeelmark-window.so" "$work/app/"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/runtime"
export PEELMARK_SERVICE_HOST=127.0.0.1:9 PARALLEL_HOME="$work/home/.parallel"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
PATH="$work/app:$PATH"

for i in $(seq 1 12); do
  printf '<h1>Page %d</h1>\r\n<p>caf&eacute; &amp; <b>more</b></p>\n' "$i" > "$work/site/page $i.html"
  printf '<ul><li>item %d</li></ul>' "$i" > "$work/site/news/2024/item$i.html"
done

cd "$work"
# --- the recipe, as the README and the manual page show it ---
find site -name '*.html' -print0 | parallel -0 peelmark -input {} -output {.}.txt
# ---

count=0
while IFS= read -r -d '' page; do
  peelmark -input "$page" -output "$work/reference/one.txt"
  cmp -s "${page%.html}.txt" "$work/reference/one.txt" || { echo "FAIL: $page differs"; exit 1; }
  count=$((count + 1))
done < <(find site -name '*.html' -print0)
[ "$count" -eq 24 ] || { echo "FAIL: $count pages instead of 24"; exit 1; }
echo "ok: $count pages"
