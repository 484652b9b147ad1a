#!/usr/bin/env bash
# Runs the README's two recipes with GNU parallel: a list of files across the
# local cores, and a tree sharded across machines. The machines are folders of
# this test: a stand-in for ssh runs each command in the folder named after
# its host, so the files really travel there and back through rsync, without
# a network. Every page must get the text that a single conversion of it
# gives, and the machines must be left empty. Exit 77 (skip) when parallel or
# rsync is not installed.
set -euo pipefail

exe=${1:?usage: parallel_recipe.sh <peelmark executable> <window library>}
library=${2:?usage: parallel_recipe.sh <peelmark executable> <window library>}
for tool in parallel rsync; do
  command -v "$tool" >/dev/null || { echo "skip: $tool not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program in a folder of its own, so that its settings.ini and the
# probe of its folder stay in this test's folder.
mkdir -p "$work/app" "$work/home/.config" "$work/runtime" "$work/site/news/2024" "$work/site/old pages" \
         "$work/reference" "$work/nodes"
chmod 700 "$work/runtime"
cp "$exe" "$library" "$work/app/"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/runtime"
export PEELMARK_SERVICE_HOST=127.0.0.1:9 PARALLEL_HOME="$work/home/.parallel"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
PATH="$work/app:$PATH"

for i in $(seq 1 12); do
  printf '<h1>Page %d</h1>\r\n<p>caf&eacute; &amp; <b>more</b></p>\n' "$i" > "$work/site/page $i.html"
  printf '<ul><li>item %d</li></ul>' "$i" > "$work/site/news/2024/item$i.html"
done
for i in 1 2 3; do
  printf '<p>old &lt;%d&gt;</p>' "$i" > "$work/site/old pages/old $i.htm"
done

# The stand-in for ssh: "ssh [options] host [--] command..." runs the
# command with a shell in nodes/<host>, the way sshd runs it in the home
# folder, and sets SHELL as sshd does: GNU parallel's worker on the machine
# runs each job with $SHELL, and a test may start without one. rsync reaches
# the machines through it too.
cat > "$work/ssh" <<'SSH'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do
  case "$1" in
    -[bcDEeFIiJLlmOopQRSWw]) shift 2 ;;
    -*) shift ;;
    *) break ;;
  esac
done
host=$1; shift
[ "${1-}" = -- ] && shift
echo "$host $*" >> "$NODES/ssh.log"
export SHELL=/bin/bash
mkdir -p "$NODES/$host" && cd "$NODES/$host" && exec bash -c "$*"
SSH
chmod +x "$work/ssh"
export NODES="$work/nodes"

# $1: the text file for page $2 must be what a single conversion gives.
same_as_single() {
  [ -f "$1" ] || { echo "FAIL: no $1 for $2"; exit 1; }
  peelmark -input "$2" -output "$work/reference/one.txt"
  cmp -s "$1" "$work/reference/one.txt" || { echo "FAIL: $1 differs from the conversion of $2"; exit 1; }
}

cd "$work"
# --- the local recipe, as the README and the manual page show it ---
find site -name '*.html' -print0 | parallel -0 peelmark -input {} -output {.}.txt
# ---
count=0
while IFS= read -r -d '' page; do
  same_as_single "${page%.html}.txt" "$page"
  count=$((count + 1))
done < <(find site -name '*.html' -print0)
[ "$count" -eq 24 ] || { echo "FAIL: $count local pages instead of 24"; exit 1; }
find site -name '*.txt' -delete

printf 'node1\nnode2\n' > nodes.txt
# --- the recipe across machines, as the README and the manual page show it
# (with --ssh added, for the stand-in) ---
find site -mindepth 1 -maxdepth 1 -type d |
  RSYNC_OLD_ARGS=1 parallel --ssh "$work/ssh" --sshloginfile nodes.txt --wd ... --transferfile {} \
    --return text/{/} --cleanup peelmark -input {} -output text/{/}
# ---
count=0
while IFS= read -r -d '' page; do
  relative=${page#site/}
  relative=${relative%.*}
  same_as_single "text/$relative.txt" "$page"
  count=$((count + 1))
done < <(find site -mindepth 2 \( -name '*.html' -o -name '*.htm' \) -print0)
[ "$count" -eq 15 ] || { echo "FAIL: $count pages of the shards instead of 15"; exit 1; }
[ "$(find text -type f | wc -l)" -eq 15 ] || { echo "FAIL: other files came back:"; find text; exit 1; }
for shard in news "old pages"; do
  grep -q "rsync --server --sender .*$shard" nodes/ssh.log || { echo "FAIL: $shard did not come back from a machine"; exit 1; }
done
left=$(find nodes -mindepth 2 ! -name ssh.log)
[ -z "$left" ] || { echo "FAIL: left on the machines:"; echo "$left"; exit 1; }
echo "ok: 24 pages on the local cores, 15 across two machines"
