#!/usr/bin/env bash
# tools/ab-render against two stand-in programs of known speed: the slower
# one writes a warning to stderr on every run, as an older build once did,
# and that warning must not count as a run. Each stand-in busy-waits for its
# time, so that wall and CPU time agree.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/slow" <<'PROGRAM'
#!/usr/bin/env bash
echo "QFSFileEngine::open: No file name specified" >&2
start=$(date +%s%N); while (($(date +%s%N) - start < 600000000)); do :; done
PROGRAM
cat >"$work/fast" <<'PROGRAM'
#!/usr/bin/env bash
start=$(date +%s%N); while (($(date +%s%N) - start < 300000000)); do :; done
PROGRAM
chmod +x "$work/slow" "$work/fast"

out=$("$repo/tools/ab-render" "$work/slow" "$work/fast" 1 '^R20-disc$')
echo "$out"
line=$(grep '^R20-disc ' <<<"$out")
read -r _ baseWall newWall ratio _ <<<"$line"
# 0.6 s against 0.3 s, with room for a busy machine; a warning counted as a
# run of 0 s would bring the slow side's median down to 0.3 s.
awk -v b="$baseWall" -v n="$newWall" -v r="$ratio" 'BEGIN {
  if (b < 0.45) { print "base median " b " s, expected about 0.6: the warning was counted as a run"; exit 1 }
  if (r < 0.3 || r > 0.7) { print "ratio " r ", expected about 0.5"; exit 1 }
}'
