#!/bin/sh
# Builds the consumer program against an installed pptxexport, once through the CMake package
# (find_package with CMAKE_PREFIX_PATH) and once through pkg-config, and runs both builds.
#   consumer-test.sh PREFIX
# CXX, CXXFLAGS and LDFLAGS are honoured (a sanitizer build passes its flags here).
set -eu
if [ $# -ne 1 ]; then
    echo "usage: consumer-test.sh PREFIX" >&2
    exit 2
fi
prefix=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/pptxexport-consumer.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== find_package(pptxexport) from $prefix"
generator=
if command -v ninja >/dev/null 2>&1; then generator="-G Ninja"; fi
# shellcheck disable=SC2086
cmake -S "$here/project" -B "$work/cmake" $generator -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_BUILD_TYPE=Release >"$work/cmake-configure.log" 2>&1 || { cat "$work/cmake-configure.log"; exit 1; }
cmake --build "$work/cmake"
"$work/cmake/consumer" "$work/cmake.pptx"

echo "== pkg-config pptxexport from $prefix"
pcdir=$(dirname "$(find "$prefix" -name pptxexport.pc -path '*/pkgconfig/*' | head -n 1)")
[ -f "$pcdir/pptxexport.pc" ] || { echo "consumer-test: no pptxexport.pc under $prefix" >&2; exit 1; }
export PKG_CONFIG_PATH="$pcdir"
cflags=$(pkg-config --cflags pptxexport)
libs=$(pkg-config --libs pptxexport)
libdir=$(pkg-config --variable=libdir pptxexport)
# shellcheck disable=SC2086
${CXX:-c++} -std=c++17 ${CXXFLAGS:-} $cflags "$here/consumer.cpp" -o "$work/consumer-pc" ${LDFLAGS:-} $libs \
    -Wl,-rpath,"$libdir"
"$work/consumer-pc" "$work/pkg-config.pptx"
echo "consumer-test: both builds ran"
