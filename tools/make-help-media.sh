#!/usr/bin/env bash
# Remakes the help popups' pictures (resources/images/howto_manual_*.jpg,
# howto_smart_*.jpg, howto_calib.png and their "@2x") and the smart
# selection's help video (resources/video/help_smart.mp4) from the
# application's own screens, drawn offscreen by make-help-media. Debian's
# ffmpeg encodes the video: H.264 in MP4, yuv420p so that every player
# decodes it, +faststart so that it starts before it is fully read.
# Usage, from the source root: tools/make-help-media.sh BUILD-DIR
# Needs the ffmpeg package (only for making the video, not for building).
set -euo pipefail
build=${1:?usage: tools/make-help-media.sh BUILD-DIR}
command -v ffmpeg >/dev/null || { echo "make-help-media.sh: install ffmpeg first" >&2; exit 1; }
cmake --build "$build" --target make-help-media
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NIMBALIGHT_RESOURCES="$PWD/resources"
"$build/tools/make-help-media" --pictures "$work/images"
"$build/tools/make-help-media" --video "$work/frames"
ffmpeg -v error -y -framerate 15 -i "$work/frames/frame_%04d.png" \
  -vf "scale=480:720:flags=lanczos" -c:v libx264 -preset veryslow -tune animation -crf 26 \
  -pix_fmt yuv420p -profile:v main -movflags +faststart -an -map_metadata -1 \
  -f mp4 "$work/help_smart.mp4"
# Everything was made before anything is replaced.
cp "$work"/images/* resources/images/
mkdir -p resources/video
cp "$work/help_smart.mp4" resources/video/help_smart.mp4
ls -l resources/video/help_smart.mp4
