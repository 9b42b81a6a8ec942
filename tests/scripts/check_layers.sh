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

# file (made when it is not there) | line appended | what the report must name
cases=(
  'Source/Base/VectorLists.h|#include "../GLScene.h"|Source/Base/VectorLists.h:.*GLScene.h.*a core header, from the Base layer'
  'Source/Framework/Classes.cpp|#include "../Platform/Platform.h"|Source/Framework/Classes.cpp:.*a Platform header, from the Framework layer'
  'Source/GLTree.cpp|#include <Platform/Platform.h>|Source/GLTree.cpp:.*a Platform header, from the core layer'
  'Source/GLTree.h|#include "vornek/Platform/Platform.h"|Source/GLTree.h:.*a Platform header, from the core layer'
  'Source/GLMisc.cpp|#include "../demo/Unit1.h"|Source/GLMisc.cpp:.*a programs header, from the core layer'
  'Source/Base/Planted.inl|#include "GLScene.h"|Source/Base/Planted.inl:.*a core header, from the Base layer'
  'Source/GLCadencer.cpp|extern "C" int SDL_Init(unsigned flags);|Source/GLCadencer.cpp:.*names SDL_Init'
  'Source/GLScene.h|#include "GLCadencer.h"|include cycle between core modules: .*GLCadencer.*GLScene'
  'Source/GLTree.cpp|#include "NoSuchModule.h"|Source/GLTree.cpp:.*NoSuchModule.h.*names no file'
  'Source/Base/VectorTypes.h|#include "GLScene.h"|Source/Base/VectorTypes.h:.*GLScene.h.*a core header, from the Base layer'
  'Source/Framework/Classes.h|#include "Base/VectorTypes.h"|Source/Framework/Classes.h:.*a Base header, from the Framework layer'
  'Source/GLScene.cpp|#include "Platform/GLSDLContext.h"|Source/GLScene.cpp:.*a Platform header, from the core layer'
  'Source/FileFormats/File3DS.cpp|#include "Unit1.h"|Source/FileFormats/File3DS.cpp:.*a programs header, from the core layer'
  'Source/GLContext.h|struct SDL_Window;|Source/GLContext.h:.*names SDL_Window .*outside Source/Platform/'
  'Source/GLTexture.cpp|#include <SDL.h>|Source/GLTexture.cpp:.*includes SDL.h, an SDL or GTK header, outside Source/Platform/'
  # The scene builds on none of the modules that build on it.
  'Source/GLScene.cpp|#include "GLCamera.h"|include cycle between core modules: GLCamera <-> GLScene'
  'Source/GLScene.cpp|#include "GLLightSource.h"|include cycle between core modules: GLLightSource <-> GLScene'
  'Source/GLScene.h|#include "GLSceneBuffer.h"|include cycle between core modules: .*GLScene <-> .*GLSceneBuffer'
  'Source/GLScene.cpp|#include "GLSceneBehaviours.h"|include cycle between core modules: GLScene <-> GLSceneBehaviours'
)
status=0
# The graph names the edges between the modules asked for, and the cycles.
python3 "$repo/scripts/check-layers.py" --graph GLScene GLCamera "$work" >"$work/graph"
if ! grep -qx '  GLCamera -> GLScene' "$work/graph" || grep -q 'GLScene -> GLCamera' "$work/graph" ||
   ! grep -q '^cycles: ' "$work/graph"; then
  echo "FAIL: the graph of GLScene and GLCamera is not as the tree has it:"; cat "$work/graph"; status=1
fi
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  existed=false
  if [ -e "$work/$file" ]; then
    existed=true
    cp "$work/$file" "$work/saved"
  fi
  echo "$line" >>"$work/$file"
  if bash "$check" "$work" >"$work/out" 2>&1; then
    echo "FAIL: '$line' in $file passed the check"; status=1
  elif ! grep -qE "$expected" "$work/out"; then
    echo "FAIL: '$line' in $file was not reported as expected:"; cat "$work/out"; status=1
  fi
  if $existed; then mv "$work/saved" "$work/$file"; else rm "$work/$file"; fi
done
exit $status
