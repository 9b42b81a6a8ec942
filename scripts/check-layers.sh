#!/usr/bin/env bash
# Checks that every include points down the layers, Framework < Base < core < Platform <
# programs (demo, tools, tests, benchmarks, examples), and that no header outside
# Source/Platform/ names SDL. Prints each violation and fails when there is one.
# Usage: check-layers.sh [root]   (default: the repository this script is in)
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

# Sets layer to the layer number of a path relative to the root; 0 for files outside the
# layers.
layer_of() {
  case "$1" in
    Source/Framework/*) layer=1 ;;
    Source/Base/*) layer=2 ;;
    Source/Platform/*) layer=4 ;;
    Source/*) layer=3 ;;
    demo/* | tools/* | tests/* | bench/* | examples/*) layer=5 ;;
    *) layer=0 ;;
  esac
}

names=("" Framework Base core Platform programs)

# Sets target to the file a quoted include names, looked up where the build looks: beside
# the includer, then in Source/, demo/ and tests/; empty when there is none.
resolve() {
  local candidate
  target=""
  for candidate in "$1/$2" "Source/$2" "demo/$2" "tests/$2"; do
    if [ -f "$candidate" ]; then
      target=${candidate#./}
      return
    fi
  done
}

failures=0
fail() {
  echo "layering: $*" >&2
  failures=$((failures + 1))
}

include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)"'
sdl_include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]SDL'
mapfile -t files < <(find Source demo tools tests bench examples -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)
# Only the lines that include something or name SDL matter; one grep finds them all.
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  number=${rest%%:*}
  text=${rest#*:}
  layer_of "$file"
  own=$layer
  [ "$own" -gt 0 ] || continue
  if [[ $text =~ $include_re ]]; then
    name=${BASH_REMATCH[1]}
    resolve "${file%/*}" "$name"
    if [ -n "$target" ]; then
      layer_of "$target"
      if [ "$layer" -gt "$own" ]; then
        fail "$file:$number includes $name, a ${names[$layer]} header, from the ${names[$own]} layer"
      fi
    fi
  fi
  case "$file" in
    Source/Platform/*) continue ;;
  esac
  if [[ $file == Source/* && $text =~ $sdl_include_re ]]; then
    fail "$file:$number includes SDL outside Source/Platform/"
  elif [[ $file == *.h && $text =~ (^|[^[:alnum:]_])SDL ]]; then
    fail "$file:$number names SDL in a header outside Source/Platform/"
  fi
done < <(grep -nHE '#[[:space:]]*include|SDL' "${files[@]}" || true)

if [ "$failures" -gt 0 ]; then
  echo "layering: $failures violation(s)" >&2
  exit 1
fi
echo "layering: ${#files[@]} files checked, every include points down"
