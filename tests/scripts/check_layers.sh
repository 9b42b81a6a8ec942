#!/usr/bin/env bash
# The layering check passes on the tree as it is and fails on each kind of wrong include,
# naming the file and line. Runs on a copy of the sources.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for dir in Source demo tools tests bench examples; do
  [ -d "$repo/$dir" ] && cp -r "$repo/$dir" "$work/$dir"
done
check="$repo/scripts/check-layers.sh"

if ! bash "$check" "$work" >"$work/out" 2>&1; then
  echo "FAIL: the tree as it is does not pass"; cat "$work/out"; exit 1
fi

# file | line appended | what the report must name
cases=(
  'Source/Base/VectorTypes.h|#include "GLScene.h"|Source/Base/VectorTypes.h:.*GLScene.h, a core header, from the Base layer'
  'Source/Framework/Classes.h|#include "Base/VectorTypes.h"|Source/Framework/Classes.h:.*a Base header, from the Framework layer'
  'Source/GLScene.cpp|#include "Platform/GLSDLContext.h"|Source/GLScene.cpp:.*a Platform header, from the core layer'
  'Source/FileFormats/File3DS.cpp|#include "Unit1.h"|Source/FileFormats/File3DS.cpp:.*a programs header, from the core layer'
  'Source/GLContext.h|struct SDL_Window;|Source/GLContext.h:.*names SDL in a header outside Source/Platform/'
  'Source/GLTexture.cpp|#include <SDL.h>|Source/GLTexture.cpp:.*includes SDL outside Source/Platform/'
)
status=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  cp "$work/$file" "$work/saved"
  echo "$line" >>"$work/$file"
  if bash "$check" "$work" >"$work/out" 2>&1; then
    echo "FAIL: '$line' in $file passed the check"; status=1
  elif ! grep -qE "$expected" "$work/out"; then
    echo "FAIL: '$line' in $file was not reported as expected:"; cat "$work/out"; status=1
  fi
  mv "$work/saved" "$work/$file"
done
exit $status
