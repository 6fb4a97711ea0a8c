#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a GoogleTest binary as N shards at once (GoogleTest's own sharding:
# every test runs in exactly one shard), so a long sanitizer run uses every
# core. Prints each shard's output in turn and fails if any shard failed.
# Usage: tools/run-sharded.sh N BINARY [GTEST ARGUMENTS...]
set -uo pipefail
shards="$1"
shift

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pids=()
for ((index = 0; index < shards; ++index)); do
    GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$index" "$@" > "$work/shard-$index.log" 2>&1 &
    pids+=($!)
done

status=0
for ((index = 0; index < shards; ++index)); do
    wait "${pids[$index]}" || status=1
    echo "--- shard $((index + 1)) of $shards"
    cat "$work/shard-$index.log"
done
exit $status
