#!/usr/bin/env python3
"""Lists which source folders include which, and fails on a cycle.

A folder is a directory below src/ (dsp and dsp/neural are two folders). An
include counts when it names a header below src/, either by its path from
src/ or by its bare name from the same folder. Also fails when the editor
reaches past the parameter records into a DSP building block.

Usage: tools/check_includes.py [--graph]
"""
import os
import re
import sys

SOURCE_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Folders the editor may not include: DSP building blocks know nothing of it.
FORBIDDEN = {"gui": ("dsp",)}


def folder_graph(root):
    edges = {}
    for directory, _, files in os.walk(root):
        folder = os.path.relpath(directory, root)
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(directory, name), encoding="utf-8") as source:
                text = source.read()
            for included in INCLUDE.findall(text):
                if os.path.isfile(os.path.join(directory, included)) and "/" not in included:
                    continue  # same folder
                if not os.path.isfile(os.path.join(root, included)):
                    continue  # generated or outside src/
                target = os.path.dirname(included)
                if target != folder:
                    edges.setdefault(folder, {}).setdefault(target, []).append(
                        f"{folder}/{name} -> {included}")
    return edges


def find_cycle(edges):
    state = {}
    path = []

    def visit(node):
        state[node] = "open"
        path.append(node)
        for target in sorted(edges.get(node, {})):
            if state.get(target) == "open":
                return path[path.index(target):] + [target]
            if target not in state:
                cycle = visit(target)
                if cycle:
                    return cycle
        path.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def main():
    edges = folder_graph(SOURCE_ROOT)
    if "--graph" in sys.argv:
        for folder in sorted(edges):
            print(f"{folder} -> {', '.join(sorted(edges[folder]))}")

    failed = False
    cycle = find_cycle(edges)
    if cycle:
        failed = True
        print("include cycle between folders: " + " -> ".join(cycle), file=sys.stderr)
        for start, end in zip(cycle, cycle[1:]):
            print("  " + edges[start][end][0], file=sys.stderr)

    for folder, targets in sorted(edges.items()):
        for prefix in FORBIDDEN.get(folder.split("/")[0], ()):
            for target, lines in sorted(targets.items()):
                if target == prefix or target.startswith(prefix + "/"):
                    failed = True
                    print(f"{folder} must not include {target}: {lines[0]}", file=sys.stderr)

    if failed:
        return 1
    print(f"no include cycle between {len(set(edges) | {t for v in edges.values() for t in v})} folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
