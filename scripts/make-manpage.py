#!/usr/bin/env python3
"""Rewrites the OPTIONS section of a program's manual page from the program's own -help output,
keeping the hand-written sections around it. Run it after changing an option:

    scripts/make-manpage.py build/src/daemon/veskd doc/man/veskd.1

vesk-qt's -help is a window and prints nothing; its page is made from the GUI test entry, which
runs the same start and prints that window's text:

    scripts/make-manpage.py build/src/test_vesk_qt_entry doc/man/vesk-qt.1

The install test (ctest -R install) fails while a page and its program's -help disagree."""
import os
import re
import subprocess
import sys


def roff_escape(text):
    return text.replace("\\", "\\\\").replace("-", "\\-")


def options_section(help_text):
    out = [".SH OPTIONS"]
    lines = help_text.splitlines()
    try:
        start = next(i for i, line in enumerate(lines) if line.startswith("Usage:"))
    except StopIteration:
        start = 0
    i = start + 1
    while i < len(lines) and (lines[i].startswith("  ") or not lines[i].strip()):
        i += 1
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
            continue
        if not line.startswith(" "):
            out.append('.SS "%s"' % line.rstrip().rstrip(":"))
            i += 1
            continue
        m = re.match(r"^  (-[^\s=]+)(=(\S+))?\s*$", line)
        if not m:
            i += 1
            continue
        name, _, arg = m.groups()
        head = "\\fB%s\\fR" % roff_escape(name)
        if arg:
            head += "=\\fI%s\\fR" % roff_escape(arg)
        desc = []
        i += 1
        while i < len(lines) and lines[i].startswith("       "):
            desc.append(lines[i].strip())
            i += 1
        out.append(".TP")
        out.append(head)
        if desc:
            text = " ".join(desc)
            # The lower bound of -par is the machine's core count: not a fact of the page's.
            text = re.sub(r"threads \(-\d+ to", "threads (minus the number of cores to", text)
            text = roff_escape(text)
            # A line starting with a dot or quote would be read as a request.
            if text[:1] in (".", "'"):
                text = "\\&" + text
            out.append(text)
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, page = sys.argv[1], sys.argv[2]
    # The GUI test entry prints the help window's text with this action; the other programs
    # ignore it.
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", VESK_TEST_ENTRY_ACTION="print-help")
    # The page lists the debugging options as well, as -help-debug shows them.
    help_text = subprocess.run([program, "-help", "-help-debug"], stdout=subprocess.PIPE, check=True,
                               universal_newlines=True, env=env, timeout=60).stdout
    with open(page, encoding="utf-8") as f:
        lines = f.read().split("\n")
    begin = lines.index(".SH OPTIONS")
    end = next((j for j in range(begin + 1, len(lines)) if lines[j].startswith(".SH ")), len(lines))
    lines[begin:end] = options_section(help_text)
    with open(page, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
