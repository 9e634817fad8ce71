#!/usr/bin/env bash
# Remakes resources/video/help_smart.mp4, the smart selection's help video:
# make-help-video draws the frames with the application itself (offscreen),
# Debian's ffmpeg encodes them as H.264 in MP4 (yuv420p, so every player
# decodes it; +faststart, so it starts before it is fully read).
# Usage, from the source root: tools/make-help-video.sh BUILD-DIR
# Needs the ffmpeg package (only for making the video, not for building).
set -euo pipefail
build=${1:?usage: tools/make-help-video.sh BUILD-DIR}
command -v ffmpeg >/dev/null || { echo "make-help-video.sh: install ffmpeg first" >&2; exit 1; }
cmake --build "$build" --target make-help-video
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
NIMBALIGHT_RESOURCES="$PWD/resources" "$build/tools/make-help-video" "$frames"
mkdir -p resources/video
# Written beside the target first, so a failed encode leaves the old video.
ffmpeg -v error -y -framerate 15 -i "$frames/frame_%04d.png" \
  -vf "scale=480:720:flags=lanczos" -c:v libx264 -preset veryslow -tune animation -crf 26 \
  -pix_fmt yuv420p -profile:v main -movflags +faststart -an -map_metadata -1 \
  -f mp4 resources/video/help_smart.mp4.tmp
mv resources/video/help_smart.mp4.tmp resources/video/help_smart.mp4
ls -l resources/video/help_smart.mp4
