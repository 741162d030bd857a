#!/usr/bin/env bash
# Remakes the golden resource files of this folder with the GNU resource
# compiler (Debian package binutils-mingw-w64-x86-64), from the scripts
# beside them. The built-in constants quillon-rc knows are given to windres
# as a header, since its scripts name them without including one:
#
#   tests/data/rc/make-goldens.sh build/tools/rc/quillon-rc [output folder]
#
# (the output folder defaults to this one).
# Each NAME.rc becomes NAME.res by
#   x86_64-w64-mingw32-windres --preprocessor=cpp \
#     --preprocessor-arg=-include --preprocessor-arg=constants.h \
#     -c 65001 -O res NAME.rc NAME.res
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rc=${1:?usage: make-goldens.sh path/to/quillon-rc [output folder]}
out=$(realpath "${2:-$here}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$rc" --constants >"$tmp/constants.h"
cd "$here"
for script in *.rc; do
  x86_64-w64-mingw32-windres --preprocessor=cpp --preprocessor-arg=-include \
    --preprocessor-arg="$tmp/constants.h" -c 65001 -O res "$script" "$out/${script%.rc}.res"
done
