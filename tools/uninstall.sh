#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Removes every file CMake's install wrote (its install manifest), then the
# plug-in bundles and the folders that are left empty.
set -euo pipefail
manifest="${1:?usage: uninstall.sh INSTALL_MANIFEST}"
if [ ! -f "$manifest" ]; then
    echo "Nothing to uninstall: $manifest does not exist (run make install first)."
    exit 0
fi

sudo_cmd=()
while IFS= read -r file; do
    [ -n "$file" ] || continue
    if [ ! -w "$(dirname "$file")" ] && [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
done < "$manifest"

bundles=()
while IFS= read -r file; do
    [ -n "$file" ] || continue
    "${sudo_cmd[@]}" rm -f -- "$file"
    case "$file" in
        */Vantor.vst3/*) bundles+=("${file%%/Vantor.vst3/*}/Vantor.vst3") ;;
        */Vantor.lv2/*) bundles+=("${file%%/Vantor.lv2/*}/Vantor.lv2") ;;
    esac
done < "$manifest"

# Only the bundles' own folders, emptied above, are removed whole.
for bundle in $(printf '%s\n' "${bundles[@]}" | sort -u); do
    find "$bundle" -depth -type d -empty -exec "${sudo_cmd[@]}" rmdir {} \; 2>/dev/null || true
done
echo "Removed $(grep -c . "$manifest") files listed in $manifest"
