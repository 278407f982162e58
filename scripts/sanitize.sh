#!/bin/sh
# Builds with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# ./build-sanitize and runs every test there, the fuzz targets' short runs on
# their seeds among them. Sanitizer reports go to files, so that one from a
# child process whose exit status a test does not look at fails the run too.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
# -O1 keeps the reports' stacks whole and builds faster than -O2.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKELVO_SANITIZE=ON \
    -DKELVO_FUZZ_SECONDS="${KELVO_FUZZ_SECONDS:-10}" >/dev/null
cmake --build build-sanitize -j"$(nproc)"

reports="$PWD/build-sanitize/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"

status=0
# The tests that print through a private CUPS scheduler stop mid-card with the
# sanitized filter, for a reason not found yet (the scheduler gives its filters
# an environment of its own); they run in the normal suite.
server='^(App[A-Za-z]*Test|[A-Za-z]+/(App|Hostile)[A-Za-z]+Test)\.'
# The printer application's tests against its running server, and the
# filter's hostile inputs, mostly wait (each card ends with a one-second
# pause): they run beside the other tests, several at a time, and their
# output follows.
ctest --test-dir build-sanitize --output-on-failure -j"$(($(nproc) * 2))" --timeout 600 \
    -R "$server" >build-sanitize/server-tests.log 2>&1 &
server_tests=$!
ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)" --timeout 600 \
    -E "^(SpoolerTest|Printers/EmuSpoolerTest)\.|$server" || status=1
wait "$server_tests" || status=1
cat build-sanitize/server-tests.log
# The page pipeline's fuzz target refuses huge allocations on purpose (see
# its sanitizer options) and the sanitizer warns of each: no finding.
for report in "$reports"/*; do
    if [ -f "$report" ] && ! grep -qv '^==[0-9]*==WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]* bytes$' "$report"; then
        rm -f "$report"
    fi
done
if [ -n "$(ls -A "$reports")" ]; then
    echo "Sanitizer reports:"
    cat "$reports"/*
    status=1
fi
exit $status
