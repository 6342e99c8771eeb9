#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the game need.
# Only what is missing is installed; nothing is done when everything is there.
#   --assets  also the tools that regenerate the game's sounds and pictures (`make sounds`, `make art`);
#             building, testing and playing do not need them.
set -euo pipefail

assets=false
for argument in "$@"; do
  case "$argument" in
    --assets) assets=true ;;
    *) echo "usage: $0 [--assets]" >&2; exit 2 ;;
  esac
done

packages=(
  # tool chain
  cmake make g++ pkg-config clang libclang-rt-14-dev
  # window, input, OpenGL context, sound
  libsdl2-dev libsdl2-mixer-dev libepoxy-dev libgl-dev libgl1-mesa-dri
  # the window's icon in every size for the window manager
  libx11-dev
  # libraries the engine calls
  libglm-dev libtinyxml2-dev zlib1g-dev libstb-dev
  # analytics: HTTP requests and the worker's queue
  libcurl4-openssl-dev libreaderwriterqueue-dev
  # the program entry's command line
  libcxxopts-dev
  # the game's font, reached through data/fonts/clearsans_medium.ttf
  fonts-clear-sans
  # tests: GoogleTest and a virtual X server with software OpenGL
  libgtest-dev libgmock-dev xvfb xauth
  # tests: typing into and closing the game's window, and screenshots of it
  xdotool imagemagick
  # tests: a real window manager for the game's window (stacking, icon)
  openbox x11-utils
  # tests: a local HTTP server for the analytics client, and the include-layering check
  python3
  # the format check (scripts/check-format.sh): Debian's clang-format, so every machine formats alike
  clang-format
  # both checks list the files git tracks
  git
)
if [[ "$assets" == true ]]; then
  # sounds: a synthesiser with a General MIDI sound font, sox and the Ogg Vorbis encoder
  packages+=(fluidsynth timgm6mb-soundfont sox vorbis-tools python3 librsvg2-bin fonts-clear-sans)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$package")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
# sudo resets the environment: the variable is set on the far side of it, so no package stops to ask.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
