#!/usr/bin/env bash
# Checks that each program given was built with the hardening flags: a
# position-independent executable, relocations bound at start (BIND_NOW)
# inside a read-only relocation segment (GNU_RELRO), stack protection, and,
# unless --no-fortify is given, glibc's fortified __*_chk calls.
#   tests/install/check-hardening.sh [--no-fortify] PROGRAM...
set -euo pipefail

fortify=1
if [[ ${1:-} == --no-fortify ]]; then
    fortify=0
    shift
fi
command -v readelf >/dev/null || { echo "check-hardening: readelf (binutils) is missing" >&2; exit 1; }

status=0
fail() {
    echo "check-hardening: $1: $2" >&2
    status=1
}
for program in "$@"; do
    header=$(readelf -h "$program")
    dynamic=$(readelf -d "$program")
    segments=$(readelf -lW "$program")
    symbols=$(readelf --dyn-syms -W "$program")
    grep -q 'Type: *DYN' <<<"$header" || fail "$program" "not a position-independent executable"
    grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "$program" "no BIND_NOW"
    grep -q 'GNU_RELRO' <<<"$segments" || fail "$program" "no read-only relocation segment (GNU_RELRO)"
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program" "no stack protection (__stack_chk_fail)"
    if ((fortify)) && ! grep -qE ' __[a-z_]+_chk(@|$)' <<<"$(grep -v __stack_chk_fail <<<"$symbols")"; then
        fail "$program" "no fortified calls (__*_chk)"
    fi
done
exit $status
