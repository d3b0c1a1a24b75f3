#!/usr/bin/env python3
"""The README's shown output is what the board prints. Every code block that follows a line
`<!-- readme-test -->` is a run of `$ COMMAND` lines, each followed by the output the README shows
for it; a block that follows `<!-- readme-test: COMMAND -->` shows COMMAND's output, for a file the
reader is told about (a trace) rather than shown making. The commands run in README order, as a
reader following it would run them: in one fresh home directory, so the first load installs the
sample firmware and the later ones find it, from a directory where `build/default/pmd-board` is the
board under test and `examples/` the source tree's. A command's output is its standard output and
standard error together, as a terminal shows them, compared line by line with the README.

One thing is rewritten before the comparison, since it is the reader's and not the board's: the
test's home directory reads as the README's `/home/me`. Everything else must match exactly.

    readme_test.py README PMD_BOARD [--update]
--update writes what the board printed into the README's blocks instead of comparing.
PMD_BOARD_EMULATOR, when set, is the command that runs the board (e.g. qemu-user)."""
import difflib
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile

MARKER = re.compile(r"^<!-- readme-test(?:: (?P<command>.*?))? -->$")
README_HOME = "/home/me"


class Block:
    """One checked code block: its commands with the README's lines for each, and where in the
    README those lines are (index of the first line after the fence, and of the closing fence)."""

    def __init__(self, line_number, hidden_command):
        self.line_number = line_number
        self.hidden_command = hidden_command
        self.runs = []  # [command, its README line number, [shown line...]]
        self.start = self.end = None


def parse(lines):
    blocks = []
    i = 0
    while i < len(lines):
        marker = MARKER.match(lines[i])
        i += 1
        if not marker:
            continue
        if i >= len(lines) or not lines[i].startswith("```"):
            sys.exit(f"README:{i}: a readme-test marker not followed by a code block")
        block = Block(i + 1, marker.group("command"))
        i += 1
        block.start = i
        while i < len(lines) and not lines[i].startswith("```"):
            i += 1
        if i == len(lines):
            sys.exit(f"README:{block.line_number}: the checked block does not end")
        block.end = i
        body = lines[block.start:block.end]
        if block.hidden_command is not None:
            block.runs.append([block.hidden_command, block.line_number, body])
        else:
            for n, line in enumerate(body):
                if line.startswith("$ "):
                    block.runs.append([line[2:], block.start + n + 1, []])
                elif not block.runs:
                    sys.exit(f"README:{block.start + n + 1}: a checked block must start with '$ COMMAND'")
                else:
                    block.runs[-1][2].append(line)
        blocks.append(block)
    return blocks


def make_tree(work, readme, board):
    """The directory the commands run in: build/default/pmd-board runs the board under test."""
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "build", "default"))
    emulator = shlex.split(os.environ.get("PMD_BOARD_EMULATOR", ""))
    wrapper = os.path.join(tree, "build", "default", "pmd-board")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\nexec " + shlex.join(emulator + [os.path.abspath(board)]) + ' "$@"\n')
    os.chmod(wrapper, stat.S_IRWXU)
    source = os.path.dirname(os.path.abspath(readme))
    os.symlink(os.path.join(source, "examples"), os.path.join(tree, "examples"))
    return tree


def run(command, tree, home):
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": home,
        "TMPDIR": os.path.join(home, "tmp"),
        "LC_ALL": "C.UTF-8",
        "TERM": "dumb",
    }
    done = subprocess.run(["bash", "-c", command], cwd=tree, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    text = done.stdout.decode("utf-8", "replace").replace(home, README_HOME)
    return done.returncode, text.splitlines()


def main():
    args = [a for a in sys.argv[1:] if a != "--update"]
    update = "--update" in sys.argv[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    readme, board = args
    with open(readme) as f:
        lines = f.read().splitlines()
    blocks = parse(lines)
    if not blocks:
        sys.exit(f"{readme}: no block is marked <!-- readme-test -->")

    work = tempfile.mkdtemp()
    failures = 0
    try:
        tree = make_tree(work, readme, board)
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, "tmp"))
        for block in blocks:
            got_body = []
            for command, line_number, shown in block.runs:
                status, got = run(command, tree, home)
                got_body += got if block.hidden_command is not None else ["$ " + command] + got
                if got != shown:
                    failures += 1
                    if not update:
                        print(f"FAIL: README:{line_number}: `{command}` (status {status}) printed"
                              " other than the README shows:")
                        sys.stdout.writelines(difflib.unified_diff(
                            [s + "\n" for s in shown], [g + "\n" for g in got], "README", "board"))
            block.got_body = got_body
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if update:
        for block in reversed(blocks):
            lines[block.start:block.end] = block.got_body
        with open(readme, "w") as f:
            f.write("\n".join(lines) + "\n")
        print(f"README test: {failures} command(s) changed in {readme}")
        return
    runs = sum(len(b.runs) for b in blocks)
    if failures:
        print(f"{failures} of the README's {runs} checked commands print other than it shows;"
              " if the board is right, put its output in the README"
              " (tests/docs/readme_test.py README.md BOARD --update does)")
        sys.exit(1)
    print(f"README test: {runs} commands in {len(blocks)} blocks print what the README shows")


main()
