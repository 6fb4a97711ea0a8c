#!/usr/bin/env python3
"""Makes a corpus of hostile inputs in a folder, with the outcome each must have.

Each case is one entry of the folder (a file, a FIFO or a link) named
<case>.preset, and one row of MANIFEST.tsv in the same folder. The manifest's
first line names its columns: `name`, then one column per consumer (`preset`:
loaded as a preset file, `state`: the file's bytes restored as a host's state
block). Each consumer cell says what must happen:

  applied  the document is taken (its presetName becomes current)
  refused  nothing changes
  skip     this consumer does not take such an entry

Whatever the outcome, the process stays alive, no entry of the folder is lost
and the audio after it is finite. To add a case, add a row to CASES; to add a
consumer (an impulse response loader, the renderer), add a column to COLUMNS
and a cell to every row, and teach tests/unit/HostileFileTests.cpp the column
(it runs the consumers it knows and ignores the others).

Usage: tools/make_hostile_files.py FOLDER   (python3 standard library only)
"""
import os
import stat
import sys

MAXIMUM_PRESET_BYTES = 4 * 1024 * 1024
COLUMNS = ("preset", "state")


def state(body, root_attributes=""):
    # A stored document; presetName marks it as applied.
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<state presetName="hostile"%s>\n%s</state>\n'
            % (root_attributes, body)).encode()


def param(identifier, value):
    return '  <PARAM id="%s" value="%s"/>\n' % (identifier, value)


def attributes(count):
    return "".join(' a%d="0"' % i for i in range(count))


def write(data):
    def make(path):
        with open(path, "wb") as out:
            out.write(data)
    return make


def link(target):
    return lambda path: os.symlink(target, path)


def fifo(path):
    os.mkfifo(path, 0o600)


def deep(levels):
    return state("<a>" * levels + "</a>" * levels + param("outputGain", "-20.0"))


# name, maker, outcome per column (in COLUMNS order)
CASES = [
    ("fifo", fifo, ("refused", "skip")),
    ("link-to-dev-zero", link("/dev/zero"), ("refused", "skip")),
    ("link-to-dev-null", link("/dev/null"), ("refused", "skip")),
    ("link-to-nowhere", link("/nonexistent/vantor-hostile"), ("refused", "skip")),
    ("empty", write(b""), ("refused", "refused")),
    ("binary", write(bytes(range(256)) * 64), ("refused", "refused")),
    ("utf16-bom", write(b"\xff\xfe<\x00s\x00"), ("refused", "refused")),
    ("attributes-60k-on-root", write(state(param("outputGain", "-20.0"), attributes(60000))),
     ("refused", "refused")),
    ("attributes-60k-on-param",
     write(state('  <PARAM id="outputGain" value="-20.0"%s/>\n' % attributes(60000))), ("refused", "refused")),
    ("nested-200k-deep", write(deep(200000)), ("refused", "refused")),
    ("over-the-size-cap",
     write(state(param("outputGain", "-20.0") + "<!--" + " " * MAXIMUM_PRESET_BYTES + "-->\n")),
     ("refused", "applied")),
    # Values that are not numbers are dropped; the rest of the document applies.
    ("non-finite-values",
     write(state("".join(param(p, v) for p, v in [
         ("mid", "nan"), ("treble", "NaN"), ("bandOneEq", "inf"), ("bandTwoEq", "-inf"),
         ("bandThreeEq", "1e39"), ("bandFourEq", "-nan(ind)"), ("bandFiveEq", ""),
         ("master", "0x7fc00000"), ("outputGain", "-20.0")]))), ("applied", "applied")),
    # Finite but far out of range: clamped into the range.
    ("absurd-values",
     write(state("".join(param(p, v) for p, v in [
         ("inputGain", "1e30"), ("outputGain", "-1e30"), ("bandNineEq", "3.4e38"),
         ("leftImpulseResponseIndex", "1e9"), ("pluginEnabled", "-7")]))), ("applied", "applied")),
    ("children-90k-to-drop-among-kept",
     write(state("t<k/><PARAM id=\"outputGain\" value=\"nan\"/>" * 90000 + param("outputGain", "-20.0"))),
     ("applied", "applied")),
]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    rows = ["\t".join(("name",) + COLUMNS)]
    for name, make, outcomes in CASES:
        assert len(outcomes) == len(COLUMNS), name
        entry = name + ".preset"
        path = os.path.join(folder, entry)
        if os.path.lexists(path):
            if stat.S_ISDIR(os.lstat(path).st_mode):
                raise SystemExit("%s is a folder" % path)
            os.remove(path)
        make(path)
        rows.append("\t".join((entry,) + tuple(outcomes)))
    with open(os.path.join(folder, "MANIFEST.tsv"), "w") as manifest:
        manifest.write("\n".join(rows) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
