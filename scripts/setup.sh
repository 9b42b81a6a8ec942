#!/usr/bin/env bash
# Installs the Debian packages the build and tests need (only those missing),
# then configures and builds the project into build/ (with warnings as errors when CI=true).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config python3
  libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0
  googletest libgtest-dev libgmock-dev libbenchmark-dev libglm-dev
  libpng-dev nlohmann-json3-dev
  libjpeg62-turbo-dev libstb-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  lib3ds-dev libassimp-dev assimp-testmodels libtinygltf-dev
  libfast-float-dev libtinyobjloader-dev
  doxygen graphviz lintian
  xvfb xfonts-base xdotool x11-utils x11-apps imagemagick strace openbox
  libgtk-3-dev adwaita-icon-theme locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The message boxes take their button labels from GTK's translations, which need the
# user's locale to exist; the tests use the Russian one.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  echo "Generating the ru_RU.UTF-8 locale"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  if grep -q '^# *ru_RU\.UTF-8 UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *\(ru_RU\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^ru_RU\.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'ru_RU.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
fi

BUILD_DIR=${BUILD_DIR:-build}
# CI builds treat warnings as errors.
STRICT=()
[ "${CI:-}" = true ] && STRICT=(-DSCENE_STRICT_WARNINGS=ON)
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release "${STRICT[@]}" "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
