#!/bin/sh
# Builds the Debian packages, checks their contents and dependencies, installs
# them on this machine as an administrator would, prints the sample card
# through a CUPS queue on the emulator backend and a card through the printer
# application started as its service unit starts it, then removes and purges
# them and checks that nothing they installed or made is left.
#
# Needs root; run by CI (.ci/run). It never touches the system's CUPS
# configuration: the queue lives in a scheduler of its own (its own
# configuration, spool and socket under build/package-check, the system's
# filters, backends and PPDs), whether or not a system cupsd runs. It refuses
# to run where the packages are already installed, since it purges them.
set -eu
cd "$(dirname "$0")/.."
start=$(date +%s)

step="Start"
fail() {
    echo "check-packages: $*" >&2
    step=""
    exit 1
}
note() {
    step=$*
    echo "== $* (at $(($(date +%s) - start)) s)"
}

[ "$(id -u)" -eq 0 ] || fail "must run as root (it installs and purges the packages)"
for p in printer-driver-kelvo kelvo-printer-app; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "installed"; then
        fail "$p is installed on this machine; this check installs and purges it, so it does not run here"
    fi
done

note "Packages"
./scripts/package.sh >/dev/null
version=$(sed -n 's/^project(rastertokelvo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
driver=build/packages/printer-driver-kelvo_${version}-1_${arch}.deb
app=build/packages/kelvo-printer-app_${version}-1_${arch}.deb
{ [ -f "$driver" ] && [ -f "$app" ]; } || fail "the packages of version $version are not in build/packages"

work=$PWD/build/package-check
rm -rf "$work"
mkdir -p "$work"
cupsd_pid=""
app_pid=""
saved_state=""
cleanup() {
    status=$?
    # A command that failed without a word of the check's own still names
    # the check and its step in the output.
    if [ "$status" -ne 0 ] && [ -n "$step" ]; then
        echo "check-packages: failed in \"$step\" (exit status $status)" >&2
    fi
    [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
    [ -z "$cupsd_pid" ] || kill "$cupsd_pid" 2>/dev/null || true
    # A check that stopped half-way still leaves the machine as it found it.
    if dpkg-query -W -f='${Status}' printer-driver-kelvo 2>/dev/null | grep -q "ok installed\|config-files"; then
        env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q kelvo-printer-app printer-driver-kelvo \
            >/dev/null 2>&1 || true
    fi
    [ -z "$saved_state" ] || mv "$saved_state" /var/lib/kelvo-printer-app.state
}
trap cleanup EXIT
# The application run by root outside the service (the README's quick start)
# keeps its state where the service keeps its own: put aside for the check,
# which starts the service's server on an empty state and purges it, and put
# back after it.
if [ -e /var/lib/kelvo-printer-app.state ]; then
    saved_state=$(mktemp /var/tmp/kelvo-printer-app.state.XXXXXX)
    mv /var/lib/kelvo-printer-app.state "$saved_state"
fi

note "Contents"
dpkg-deb -c "$driver" | awk '{ print $1, $6 }' >"$work/driver.contents"
dpkg-deb -c "$app" | awk '{ print $1, $6 }' >"$work/app.contents"
expect_in() {   # CONTENTS MODE PATH...
    contents=$1
    mode=$2
    shift 2
    for path in "$@"; do
        grep -qx -- "$mode \\./${path#/}" "$contents" || fail "$(basename "$contents" .contents): no $mode $path"
    done
}
expect_in "$work/driver.contents" -rwxr-xr-x /usr/lib/cups/filter/rastertokelvo \
    /usr/lib/cups/backend/kelvo-emu /usr/bin/kelvo-decode
expect_in "$work/driver.contents" -rw-r--r-- /usr/share/man/man8/rastertokelvo.8 \
    /usr/share/man/man8/kelvo-emu.8 /usr/share/man/man1/kelvo-decode.1
for model in k210c k210rw q452 vu5820; do
    expect_in "$work/driver.contents" -rw-r--r-- "/usr/share/cups/model/kelvo/$model.ppd"
done
for folder in k210c_driver k210rw_driver q452_driver card5820_driver; do
    for file in sRGB.icc cms.icc kValid.bmp kValidR.bmp erasing_black.bmp erasing_white.bmp \
        erasing_ISO.bmp erasing_AFNOR.bmp erasing_Magnetic.bmp erasing_custom.bmp \
        erasing_custom_r.bmp; do
        expect_in "$work/driver.contents" -rw-r--r-- "/opt/tavorex/$folder/bin/$file"
    done
done
expect_in "$work/app.contents" -rwxr-xr-x /usr/bin/kelvo-printer-app
expect_in "$work/app.contents" -rw-r--r-- /usr/share/man/man1/kelvo-printer-app.1 \
    /usr/lib/systemd/system/kelvo-printer-app.service
# Nothing but these: no build or test file slips into a package.
[ "$(grep -vc '^d' "$work/driver.contents")" -eq 54 ] || fail "driver: not the 54 files expected"
[ "$(grep -vc '^d' "$work/app.contents")" -eq 3 ] || fail "app: not the 3 files expected"
dpkg-deb -I "$driver" conffiles | grep -q '^/opt/tavorex/k210c_driver/bin/cms.icc$' ||
    fail "driver: cms.icc is not a configuration file"

note "Dependencies"
field() { dpkg-deb -f "$1" "$2"; }
for pkg in "$driver" "$app"; do
    [ "$(field "$pkg" Version)" = "${version}-1" ] || fail "$pkg: version $(field "$pkg" Version)"
done
for lib in libc6 libstdc++6 libcups2 libcupsimage2 libfreeimage3 liblcms2-2; do
    field "$driver" Depends | grep -q "\\b$lib\\b" || fail "driver: Depends lacks $lib"
done
for lib in libpappl1 libcups2 libfreeimage3 liblcms2-2 "printer-driver-kelvo (= ${version}-1)"; do
    field "$app" Depends | grep -qF "$lib" || fail "app: Depends lacks $lib"
done
echo "printer-driver-kelvo Depends: $(field "$driver" Depends)"
echo "kelvo-printer-app Depends: $(field "$app" Depends)"

# What exists now, so that after the purge "left behind" means made by the packages.
existed() { [ -e "$1" ] || [ -L "$1" ]; }
: >"$work/new-paths"
for pkg in "$driver" "$app"; do
    dpkg-deb -c "$pkg" | awk '{ p = substr($6, 2); sub("/$", "", p); if (p != "") print p }' |
        while read -r path; do
            existed "$path" || echo "$path" >>"$work/new-paths"
        done
done
for path in /var/lib/kelvo-printer-app.state /var/lib/kelvo-printer-app.state.new \
    /var/spool/kelvo-printer-app \
    /var/log/kelvo-printer-app /run/kelvo-printer-app.sock /tmp/mevo_log; do
    existed "$path" || echo "$path" >>"$work/new-paths"
done

note "Install"
env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "./$driver" "./$app" >"$work/apt-install.log" 2>&1 || {
    cat "$work/apt-install.log"
    fail "apt-get install failed"
}
for page in rastertokelvo.8 kelvo-emu.8 kelvo-decode.1 kelvo-printer-app.1; do
    man -w "${page%.*}" >/dev/null 2>&1 || fail "man does not find $page"
done
if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify /usr/lib/systemd/system/kelvo-printer-app.service ||
        fail "systemd-analyze verify refuses the unit"
fi

note "A card through a CUPS queue on the emulator backend"
# A scheduler of its own on the installed filter, backend and PPDs.
spool=$work/cupsd
mkdir -p "$spool/conf" "$spool/spool" "$spool/cache" "$spool/state" "$spool/log" "$spool/tmp" \
    "$spool/emu"
chown lp:lp "$spool/tmp" "$spool/emu"
cat >"$spool/conf/cups-files.conf" <<EOF
ServerRoot $spool/conf
ServerBin /usr/lib/cups
DataDir /usr/share/cups
RequestRoot $spool/spool
CacheDir $spool/cache
StateDir $spool/state
TempDir $spool/tmp
AccessLog $spool/log/access_log
ErrorLog $spool/log/error_log
PageLog $spool/log/page_log
SystemGroup root
User lp
Group lp
SetEnv KELVO_EMU_DIR $spool/emu
EOF
cat >"$spool/conf/cupsd.conf" <<EOF
Listen $spool/cups.sock
Browsing No
WebInterface No
LogLevel info
<Policy default>
<Limit All>
Order deny,allow
</Limit>
</Policy>
EOF
/usr/sbin/cupsd -f -c "$spool/conf/cupsd.conf" -s "$spool/conf/cups-files.conf" \
    >"$spool/log/cupsd.out" 2>&1 &
cupsd_pid=$!
export CUPS_SERVER="$spool/cups.sock"
i=0
until lpstat -r >/dev/null 2>&1; do
    i=$((i + 1))
    [ $i -lt 100 ] || fail "the scheduler did not start: $(cat "$spool/log/cupsd.out")"
    sleep 0.1
done
# A scheduler that has just started may drop a first request ("lpinfo: Bad
# file descriptor" once on a loaded machine): each listing is asked up to
# five times.
listing() {   # FILE lpinfo-ARGUMENT
    for try in 1 2 3 4 5; do
        lpinfo "$2" >"$1" 2>"$1.err" && return 0
        sleep 1
    done
    fail "lpinfo $2 failed five times: $(cat "$1.err")"
}
listing "$work/lpinfo-m" -m
for model in k210c k210rw q452 vu5820; do
    grep -q "^kelvo/$model.ppd " "$work/lpinfo-m" || fail "lpinfo -m does not list kelvo/$model.ppd"
done
listing "$work/lpinfo-v" -v
grep -q "^direct kelvo-emu:/ready" "$work/lpinfo-v" || fail "lpinfo -v does not list kelvo-emu"
lpadmin -p kelvo-check -E -v kelvo-emu:/ready -m kelvo/k210c.ppd -o Bidi=On
job=$(lp -d kelvo-check build/samples/card.pdf | sed -n 's/.*kelvo-check-\([0-9]*\).*/\1/p')
i=0
while lpstat -o kelvo-check | grep -q .; do
    i=$((i + 1))
    [ $i -lt 600 ] || fail "the card job did not end: $(tail -n 20 "$spool/log/error_log")"
    sleep 0.1
done
listing=$spool/emu/job-$job/listing.txt
grep -q "Card 1: K210C, 1 side; front: Y M C K O" "$listing" 2>/dev/null ||
    fail "the emulator did not receive the card: $(tail -n 20 "$spool/log/error_log")"
lpstat -W completed -o kelvo-check | grep -q "kelvo-check-$job" || fail "the card job did not complete"
echo "job $job: $(grep -c . "$listing") lines of listing, $(stat -c %s "$spool/emu/job-$job/stream.prn") bytes"
kill "$cupsd_pid"
wait "$cupsd_pid" 2>/dev/null || true
cupsd_pid=""
unset CUPS_SERVER

note "The printer application as its service unit starts it"
unit=/usr/lib/systemd/system/kelvo-printer-app.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
port=$(echo "$exec_start" | sed -n 's/.*server-port=\([0-9]*\).*/\1/p')
logs=$(sed -n 's/^LogsDirectory=//p' "$unit")
# What systemd does before ExecStart: the logs folder and the environment.
install -d -m 0755 "/var/log/$logs"
sed -n 's/^Environment=//p' "$unit" >"$work/app.env"
# shellcheck disable=SC2046,SC2086
env $(cat "$work/app.env") $exec_start >"$work/app.log" 2>&1 &
app_pid=$!
# `status` also succeeds when no server answers, saying so.
i=0
until kelvo-printer-app status 2>/dev/null | grep -q . &&
    ! kelvo-printer-app status 2>/dev/null | grep -q "not running"; do
    i=$((i + 1))
    kill -0 "$app_pid" 2>/dev/null || fail "the application ended: $(cat "$work/app.log")"
    [ $i -lt 300 ] || fail "the application did not start: $(cat "$work/app.log")"
    sleep 0.1
done
kelvo-printer-app add -d kelvo-check -v kelvo-emu://ready -m kelvo_k210c
ipptool -t -f docs/sample-card.png -d filetype=image/png \
    "ipp://localhost:$port/ipp/print/kelvo-check" tests/app/print-card.test >"$work/ipptool.log" ||
    fail "the application did not print the card: $(cat "$work/ipptool.log" "$work/app.log")"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
[ -s /var/lib/kelvo-printer-app.state ] || fail "the application kept no state in /var/lib"

note "Remove and purge"
env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q kelvo-printer-app printer-driver-kelvo \
    >"$work/apt-remove.log" 2>&1 || fail "apt-get remove failed: $(cat "$work/apt-remove.log")"
# Removing leaves only the configuration files (the profiles and masks) and
# what the programs made at run time.
while read -r path; do
    existed "$path" || continue
    case "$path" in
    /opt/tavorex | /opt/tavorex/*_driver | /opt/tavorex/*_driver/bin) ;;
    /opt/tavorex/*_driver/bin/sRGB.icc) fail "left after removal: $path" ;;
    /opt/tavorex/*) ;;
    /var/* | /run/* | /tmp/*) ;;
    *) fail "left after removal: $path" ;;
    esac
done <"$work/new-paths"
env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q kelvo-printer-app printer-driver-kelvo \
    >"$work/apt-purge.log" 2>&1 || fail "apt-get purge failed: $(cat "$work/apt-purge.log")"
while read -r path; do
    if existed "$path"; then fail "left after purging: $path"; fi
done <"$work/new-paths"
rm -rf "$work"
echo "check-packages: passed in $(($(date +%s) - start)) s"
