# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that start servers or programs in the background
# (a JACK server, Xvfb, the standalone). Each one runs in a process group of
# its own, so everything it starts in turn (xvfb-run's Xvfb and the program
# it runs) can be ended with it, whatever way the script leaves.

started_groups=()

# start_group LOGFILE COMMAND...: runs COMMAND in the background as the
# leader of a new session and process group; sets started_pid to its PID.
start_group()
{
    local log="$1"
    shift
    # Without job control a background child is no group leader, so setsid
    # makes it one in place and $! is the new group's ID.
    setsid "$@" > "$log" 2>&1 < /dev/null &
    started_pid=$!
    started_groups+=("$started_pid")
}

group_alive()
{
    kill -0 -- "-$1" 2>/dev/null
}

# stop_groups: asks every started group to end, waits up to five seconds,
# then kills what is left. Newest first, so a client goes before its server.
stop_groups()
{
    local index group
    for (( index = ${#started_groups[@]} - 1; index >= 0; --index )); do
        kill -TERM -- "-${started_groups[index]}" 2>/dev/null || true
    done
    for group in "${started_groups[@]}"; do
        for _ in $(seq 1 50); do
            group_alive "$group" || break
            sleep 0.1
        done
        if group_alive "$group"; then
            echo "process group $group did not end on SIGTERM; killing it" >&2
            kill -KILL -- "-$group" 2>/dev/null || true
        fi
        wait "$group" 2>/dev/null || true
    done
    started_groups=()
}
