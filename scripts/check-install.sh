#!/usr/bin/env bash
# Installs the built library into a temporary prefix and uses it only from there: every
# installed header must compile on its own with the pkg-config flags and -Wall -Wextra (a
# header that includes one that is not installed fails here), the consumer example must
# configure, build and run against the CMake package and write its PNG without linking GTK,
# the pkg-config flags must link it too, the class-registry probe must find every class from
# both, and the package's dialogs component must be unavailable alone where GTK is missing;
# then the Debian packages are made, their file lists and dependencies checked, and lintian
# must find no error in them.
#   scripts/check-install.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(find "$prefix" -name libvornek-scenegraph.a -printf '%h\n')
[ "${libdir#"$prefix"/}" = "lib/$(gcc -print-multiarch)" ] ||
    { echo "check-install: the libraries are in ${libdir#"$prefix"/}, not the multiarch folder" >&2; exit 1; }
export PKG_CONFIG_PATH=$libdir/pkgconfig
# The SDL backend's flags serve every installed header, the GTK module's too: none of them
# includes GTK.
cflags=$(pkg-config --cflags vornek-platform-sdl)
if pkg-config --cflags vornek-scene vornek-platform-sdl | grep -q gtk; then
    echo "check-install: pkg-config's flags for the core or the SDL backend name GTK" >&2
    exit 1
fi

# Compiles the header named relative to include/ alone in a translation unit.
compile_header() {
    echo "#include <$1>" | g++ -std=c++17 -fsyntax-only -Wall -Wextra -Werror -x c++ $cflags - ||
        { echo "check-install: $1 does not compile on its own from the installed headers, or warns" >&2; return 1; }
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
stray=$(nm -g --defined-only -C "$libdir"/libvornek-*.a 2>/dev/null | awk '$2 ~ /^[TDBRC]$/' | cut -d' ' -f3- |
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

# A headless consumer links neither GTK nor anything only GTK brings.
libraries=$(ldd "$work/consumer/offscreen-cube")
if grep -qE 'libgtk|libgdk' <<<"$libraries"; then
    echo "check-install: the headless consumer links GTK:" >&2
    grep -E 'libgtk|libgdk' <<<"$libraries" >&2
    exit 1
fi
echo "check-install: the headless consumer links $(wc -l <<<"$libraries") shared libraries, no GTK among them"

g++ -std=c++17 -o "$work/offscreen-cube-pc" examples/consumer/main.cpp $cflags \
    $(pkg-config --libs vornek-platform-sdl)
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

# Where GTK is missing only the dialogs component is: pkg-config sees every module of the
# system but gtk+-3.0. A project asking for the default components configures, one asking
# for dialogs fails and says why.
nogtk=$work/pkgconfig-without-gtk
mkdir "$nogtk"
for dir in $(pkg-config --variable pc_path pkg-config | tr : ' ') "$libdir/pkgconfig"; do
    [ -d "$dir" ] && find "$dir" -maxdepth 1 -name '*.pc' ! -name 'gtk+-3.0.pc' -exec ln -sf {} "$nogtk/" \;
done
mkdir "$work/asks"
cat >"$work/asks/CMakeLists.txt" <<'EOF_ASKS'
cmake_minimum_required(VERSION 3.20)
project(Asks LANGUAGES CXX)
find_package(VornekScene CONFIG REQUIRED ${ASK})
foreach(target vornek::scenegraph vornek::platform-sdl)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "no ${target}")
  endif()
endforeach()
EOF_ASKS
configure_asking() { # <pkg-config folder> <components...>
    local dir=$1 ask
    shift
    ask=$(IFS=';' && echo "$*")
    rm -rf "$work/asks-build"
    PKG_CONFIG_LIBDIR=$dir PKG_CONFIG_PATH= cmake -S "$work/asks" -B "$work/asks-build" \
        -DCMAKE_PREFIX_PATH="$prefix" "-DASK=$ask" >"$work/asks.log" 2>&1
}
configure_asking "$nogtk" ||
    { cat "$work/asks.log" >&2; echo "check-install: without GTK the package fails without components" >&2; exit 1; }
if configure_asking "$nogtk" COMPONENTS dialogs; then
    echo "check-install: without GTK the dialogs component was found" >&2
    exit 1
fi
grep -q "component dialogs is unavailable (not found: gtk+-3.0)" "$work/asks.log" ||
    { cat "$work/asks.log" >&2; echo "check-install: without GTK the package does not say why dialogs fails" >&2; exit 1; }
configure_asking "$(pkg-config --variable pc_path pkg-config):$libdir/pkgconfig" COMPONENTS dialogs ||
    { cat "$work/asks.log" >&2; echo "check-install: with GTK the dialogs component was not found" >&2; exit 1; }
echo "check-install: without GTK only the dialogs component is unavailable"

# The Debian packages: the tools, the development files of the core and the SDL backend,
# those of the GTK dialogs; each holds its copyright and changelog.
log=$(cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" 2>&1) || { echo "$log" >&2; exit 1; }
multiarch=$(gcc -print-multiarch)
check_package() { # <package> <files under /usr...>
    local package=$1 deb contents file
    shift
    deb=$(find "$work/deb" -maxdepth 1 -name "${package}_*.deb")
    [ -n "$deb" ] || { echo "check-install: no package $package was made" >&2; exit 1; }
    contents=$(dpkg-deb -c "$deb")
    for file in "$@" "share/doc/$package/copyright" "share/doc/$package/changelog.Debian.gz"; do
        grep -q "\./usr/$file\$" <<<"$contents" || { echo "check-install: $package has no /usr/$file" >&2; exit 1; }
    done
}
check_package vornek-scene-tools bin/vornek-make-data bin/vornek-mesh-info bin/vornek-model-viewer \
    bin/vornek-render-frames share/man/man1/vornek-mesh-info.1.gz
check_package libvornek-scene-dev "lib/$multiarch/libvornek-scenegraph.a" "lib/$multiarch/libvornek-platform-sdl.a" \
    "lib/$multiarch/cmake/VornekScene/VornekSceneConfig.cmake" "lib/$multiarch/pkgconfig/vornek-scene.pc" \
    "lib/$multiarch/pkgconfig/vornek-platform-sdl.pc" include/vornek/GLScene.h include/vornek/Base/VectorGeometry.h \
    share/doc/libvornek-scene-dev/examples/consumer/main.cpp
check_package libvornek-scene-dialogs-dev "lib/$multiarch/libvornek-dialogs.a" "lib/$multiarch/pkgconfig/vornek-dialogs.pc" \
    "lib/$multiarch/cmake/VornekScene/VornekSceneDialogsTargets.cmake" include/vornek/Platform/GtkMessageBox.h
# The tools need only run-time libraries; the development packages are for the -dev ones.
depends=$(dpkg-deb -f "$work"/deb/vornek-scene-tools_*.deb Depends)
if grep -qE -- '-dev\b' <<<"$depends"; then
    echo "check-install: the tools' package depends on development packages: $depends" >&2
    exit 1
fi
dpkg-deb -f "$work"/deb/libvornek-scene-dev_*.deb Depends | grep -q libsdl2-dev ||
    { echo "check-install: the -dev package does not depend on SDL's" >&2; exit 1; }
echo "check-install: the Debian packages hold the libraries, their packages, headers, tools and manual pages"

lintian_log=$(lintian --tag-display-limit 0 "$work"/deb/*.deb 2>&1 || true)
[ -z "$lintian_log" ] || echo "$lintian_log"
if grep -q '^E:' <<<"$lintian_log"; then
    echo "check-install: lintian finds errors in the Debian packages" >&2
    exit 1
fi
echo "check-install: lintian finds no error in the Debian packages"
