#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing) needs
# when they are missing, so that the README's two commands work on a fresh
# machine. Does nothing when everything is there.
#   tools/install-deps.sh          what the programs need to build and run
#   tools/install-deps.sh test     that, and what the tests and benchmark use
set -euo pipefail

build_packages=(
  cmake g++ make pkg-config
  libicu-dev        # transliteration of scripts code page 437 lacks
  libfreetype-dev   # the glyphs of a screen drawn as a picture
  libpng-dev        # the picture itself
  zlib1g-dev        # the rows that scrolled off a picture, kept compressed
  libgif-dev        # the screen drawn in motion, as an animated GIF
  fonts-sixtyfour   # the default font, the machine's own glyphs on its grid
  fonts-unifont     # the glyphs it lacks: it covers every CBM glyph
  nlohmann-json3-dev  # the JSON of the art editors' files
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  groff-base dpkg lintian python3
  ansilove          # the reference renderer of ANSI art, measured beside ours
  libvterm-dev      # a terminal, which the screen's text is checked on
  cc1541 cbmconvert # independent writers of disk images, read back in the tests
)

wanted=("${build_packages[@]}")
[ "${1:-}" = test ] && wanted+=("${test_packages[@]}")

missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
run=()
[ "$(id -u)" -eq 0 ] || run=(sudo)
if ! { "${run[@]}" apt-get update -qq &&
  DEBIAN_FRONTEND=noninteractive "${run[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" </dev/null; }; then
  echo "install-deps: could not install ${missing[*]}" >&2
  # The build then fails clearly on what is missing, and a test whose tool is
  # missing skips with its reason.
  exit 0
fi
