#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Warns when another process of ours is running while a benchmark starts: a
# standalone, a renderer, a test or benchmark binary, or a model or preset
# tool. Any of them takes CPU time and cache from the figures being measured.
# Prints nothing and returns 0 when the machine is free of them.
#
#   tools/warn-busy.sh           warns (a benchmark starts anyway)
#   tools/warn-busy.sh --strict  also counts Xvfb and JACK servers, and fails
#                                when anything is left: the end of a CI run,
#                                which must leave nothing it started behind.
#                                Only this checkout's processes count (run from
#                                it, or working in it): another checkout's run
#                                on the same machine is not this run's leftover
set -euo pipefail
strict=0
[ "${1:-}" = "--strict" ] && strict=1

self=$$
busy=$(ps -eo pid=,ppid=,pcpu=,etime=,args= | awk -v self="$self" -v parent="$PPID" -v strict="$strict" '
    $1 == self || $1 == parent || $2 == self { next }
    {
        program = $5; sub(".*/", "", program)
        ours = program ~ /^(Vantor|vantor-render|vantor_tests|vantor_host_tests|vantor_bench)$/
        tool = program ~ /^python3?$/ && $0 ~ /tools\/(models\/|preset_levels|synth_di)/
        server = strict && program ~ /^(Xvfb|jackd|xvfb-run)$/
        if (ours || tool || server) printf "%s %s %s %s\n", $1, $3, $4, substr($0, index($0, $5))
    }')

root=$(cd "$(dirname "$0")/.." && pwd -P)
report=""
while read -r pid cpu elapsed command; do
    [ -n "$pid" ] || continue
    if [ "$strict" -eq 1 ]; then
        cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null || true)
        case "$command $cwd/" in
            *"$root/"*) ;;
            *) continue ;;
        esac
    fi
    report+="  pid $pid, $cpu% CPU, running $elapsed: $command"$'\n'
done <<< "$busy"
busy=${report%$'\n'}

if [ -z "$busy" ]; then
    exit 0
fi
if [ "$strict" -eq 1 ]; then
    echo "processes left running:" >&2
    echo "$busy" >&2
    exit 1
fi
echo "warning: other processes of ours are running and will skew the figures:" >&2
echo "$busy" >&2
