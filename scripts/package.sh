#!/bin/sh
# Sets everything up, builds, and makes the Debian packages of the build tree
# into build/packages/: printer-driver-kelvo (filter, emulator backend, PPDs,
# model data, decoder, manual pages) and kelvo-printer-app (the printer
# application, its manual page and systemd unit). Install them with
#   sudo apt install ./build/packages/*.deb
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
rm -rf build/packages
cpack --config build/CPackConfig.cmake >build/cpack.log 2>&1 || {
    cat build/cpack.log >&2
    exit 1
}
# CPack's staging trees are not part of the result.
rm -rf build/packages/_CPack_Packages
ls build/packages/*.deb
