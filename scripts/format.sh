#!/bin/sh
# Formats every C++ file of the project with the style in .clang-format.
set -eu
cd "$(dirname "$0")/.."
find src app tools tests fuzz data -name '*.cpp' -o -name '*.h' | sort | xargs clang-format -i
