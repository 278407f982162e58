#!/bin/sh
# Installs every Debian package the project builds and tests with. Safe to run
# again: packages already present are left alone and apt is not asked twice.
set -eu

PACKAGES="cmake g++ make pkgconf libgtest-dev libcups2-dev libcupsimage2-dev \
libfreeimage-dev liblcms2-dev cups cups-filters cups-ppdc ghostscript time \
clang clang-format libclang-rt-dev libpappl-dev cups-ipp-utils dpkg-dev file"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    echo "Installing:$missing"
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
    # shellcheck disable=SC2086
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
fi
