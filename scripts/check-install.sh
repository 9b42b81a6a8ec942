#!/usr/bin/env bash
# Installs the built library into a temporary prefix and uses it only from there: every
# installed header must compile on its own with the pkg-config flags (a header that includes
# one that is not installed fails here), the consumer example must configure, build and run
# against the CMake package and write its PNG, and the pkg-config flags must link it too;
# the class-registry probe must find every class from both; then the Debian package is made
# and its file list checked.
#   scripts/check-install.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(find "$prefix" -name libvornek-scenegraph.a -printf '%h\n')
export PKG_CONFIG_PATH=$libdir/pkgconfig
cflags=$(pkg-config --cflags vornek-scene)

# Compiles the header named relative to include/ alone in a translation unit.
compile_header() {
    echo "#include <$1>" | g++ -std=c++17 -fsyntax-only -Wall -Wextra -Wno-unused-parameter -x c++ $cflags - ||
        { echo "check-install: $1 does not compile on its own from the installed headers" >&2; return 1; }
}
export -f compile_header
export cflags
headers=$(cd "$prefix/include" && find vornek -name '*.h' | sort)
[ -n "$headers" ] || { echo "check-install: no headers installed" >&2; exit 1; }
echo "$headers" | xargs -P"$(nproc)" -I{} bash -c 'compile_header {}'
echo "check-install: $(echo "$headers" | wc -l) headers compile on their own"

# The check itself must see only the installed tree: a header that includes one of the
# program's own (not installed) must fail it.
echo '#include "Unit1.h"' >"$prefix/include/vornek/PlantedInclude.h"
if compile_header vornek/PlantedInclude.h 2>/dev/null; then
    echo "check-install: a header including a non-installed one compiled: the check sees more than the prefix" >&2
    exit 1
fi
rm "$prefix/include/vornek/PlantedInclude.h"

# The library must live beside a user's own names: a translation unit that includes X11's
# header first, then every installed header, defines an unscoped enum of X, Y and Z and a
# function Assert, and still finds the OpenGL headers' extension macros defined.
{
    echo '#include <X11/Xlib.h>'
    echo "$headers" | sed 's|.*|#include <&>|'
    cat <<'EOF_CLASH'
enum Axis { X, Y, Z };
static bool Assert(bool condition) { return condition; }
#ifndef GL_ARB_multitexture
#error "GL_ARB_multitexture is no longer the OpenGL header's macro"
#endif
#ifndef GL_VERSION_1_1
#error "GL_VERSION_1_1 is no longer the OpenGL header's macro"
#endif
int main() { return Assert(X + Y + Z == 3) ? 0 : 1; }
EOF_CLASH
} >"$work/clash.cpp"
g++ -std=c++17 -Wall -Wextra -o "$work/clash" "$work/clash.cpp" $cflags $(pkg-config --libs vornek-scene) ||
    { echo "check-install: the installed headers clash with a user's own names" >&2; exit 1; }
"$work/clash" || { echo "check-install: the name-clash program did not run" >&2; exit 1; }
# Every data and code symbol the archive defines is C++ and in the library's namespace.
stray=$(nm -g --defined-only -C "$libdir/libvornek-scenegraph.a" 2>/dev/null | awk '$2 ~ /^[TDBRC]$/' | cut -d' ' -f3- |
    grep -Ev '^((typeinfo|typeinfo name|vtable|VTT|construction vtable|guard variable) for |(non-)?virtual thunk to )?vornek::' || true)
[ -z "$stray" ] || { echo "check-install: symbols outside namespace vornek:" >&2; echo "$stray" | head -20 >&2; exit 1; }
echo "check-install: the headers live beside X11, a user's enum X, Y, Z and Assert; every symbol is in namespace vornek"

cmake -S examples/consumer -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/consumer" -j"$(nproc)" >/dev/null
# No display and no driver named: the memory viewer finds its way to the off-screen driver.
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER consumer/offscreen-cube cube.png >/dev/null)
# The lit faces of the orange cube are bright in red; the corners show the black background.
brightest=$(convert "$work/cube.png" -format '%[fx:int(255*maxima.r)]' info:)
corner=$(convert "$work/cube.png" -format '%[fx:int(255*p{2,2}.r)]' info:)
if [ "$brightest" -lt 128 ] || [ "$corner" -ne 0 ]; then
    echo "check-install: the consumer's picture is not a lit cube on black (brightest red $brightest, corner red $corner)" >&2
    exit 1
fi

g++ -std=c++17 -o "$work/offscreen-cube-pc" examples/consumer/main.cpp $cflags \
    $(pkg-config --libs vornek-scene)
echo "check-install: the consumer builds from the CMake package and from pkg-config, and renders its cube"

# Classes register themselves from modules the program names nowhere; both packages must link
# them in.
g++ -std=c++17 -o "$work/class-registry-probe-pc" examples/consumer/class-registry-probe.cpp $cflags \
    $(pkg-config --libs vornek-scene)
"$work/consumer/class-registry-probe" >/dev/null
"$work/class-registry-probe-pc" >/dev/null
echo "check-install: a program linked from either package finds every registered class"

# A program that names no picture class but TPicture reads PNG pictures through either package:
# the link option the packages carry keeps the picture formats in it.
g++ -std=c++17 -o "$work/picture-probe-pc" tests/program/PictureProbe.cpp $cflags $(pkg-config --libs vornek-scene)
"$work/picture-probe-pc" docs/model-viewer-fels.png | grep -q '^TPNGPicture 640 x 480$' ||
    { echo "check-install: a pkg-config program does not read PNG pictures through TPicture" >&2; exit 1; }
grep -q '_ZN6vornek24PictureFormatsRegisteredE' "$libdir/cmake/VornekScene/VornekSceneTargets.cmake" ||
    { echo "check-install: the CMake package does not keep the picture formats in its users" >&2; exit 1; }
echo "check-install: programs linking either package read PNG pictures without naming their class"

# The Debian package holds the same tree under /usr.
log=$(cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" 2>&1) || { echo "$log" >&2; exit 1; }
contents=$(dpkg-deb -c "$work"/deb/vornek-scene_*.deb)
for file in lib/libvornek-scenegraph.a lib/cmake/VornekScene/VornekSceneConfig.cmake lib/pkgconfig/vornek-scene.pc \
    include/vornek/GLScene.h include/vornek/Base/VectorGeometry.h bin/make-data; do
    grep -q "\./usr/$file\$" <<<"$contents" || { echo "check-install: the .deb has no /usr/$file" >&2; exit 1; }
done
echo "check-install: the Debian package holds the library, its packages, headers and tools"
