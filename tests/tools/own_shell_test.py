#!/usr/bin/env python3
"""The shell of a tool built without libedit (the target's static pmdctl), with the tools' own
line editor, as a person at a terminal meets it: the tool's prompt, editing at the cursor, tab
completion of a register name and a list of the names a second Tab offers, a line recalled from
history with the up arrow, ^C dropping the line being typed, exit and ^D, and the history it kept
in libedit's format.
    own_shell_test.py PMDCTL"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import Checks, Session  # noqa: E402

pmdctl = os.path.abspath(sys.argv[1])
work = tempfile.mkdtemp()
env = {"TERM": "dumb", "HOME": work, "XDG_STATE_HOME": work}
t = Checks("own line editor")
prompt = b"pmdctl> "
# The prompt with nothing typed after it, as the editor shows it afresh (each key redraws the line).
fresh = b"\x1b[Jpmdctl> \r\x1b[8C"

s = Session([pmdctl, "--device", "/dev/null"], env, cwd=work)
shown = s.read_until(fresh)
t.check(fresh in shown, "no prompt of pmdctl's own", shown)

s.type(b"echo abd\x1b[Dc\n")
shown = s.read_until(fresh)
t.check(b"\r\nabcd\r\n" in shown, "a character typed after Left did not go in at the cursor", shown)

# A register name completed, the request then refused by a descriptor that is no laser_dev.
s.type(b"reg read CRT.CPU_ST\t\n")
shown = s.read_until(fresh)
t.check(b"reg read CRT.CPU_STATUS: " in shown and (b"ENOTTY" in shown or b"ENOSYS" in shown),
        "the register name was not completed", shown)

s.type(b"reg read crt.c\t\t")
# The first Tab puts in what the names start with, in their case; the second lists them, and the
# line comes again below the list.
shown = s.read_until(b"pmdctl> reg read CRT.C", times=2)
t.check(b"CRT.CPU_STATUS" in shown and b"CRT.CLOCK_SOURCE_CONFIG" in shown,
        "a second Tab did not list the names that start so", shown)
s.type(b"\x15echo from history\n")
s.read_until(b"\r\nfrom history\r\n")
s.read_until(fresh)
s.type(b"\x1b[A\n")
shown = s.read_until(b"\r\nfrom history\r\n")
t.check(b"\r\nfrom history\r\n" in shown, "the up arrow did not bring the line back", shown)
s.read_until(fresh)

s.type(b"echo never typed out\x03")
shown = s.read_until(fresh)
t.check(b"^C" in shown, "^C did not drop the line", shown)
s.type(b"echo still here\n")
shown = s.read_until(b"\r\nstill here\r\n")
t.check(b"still here\r\n" in shown and b"never typed out\r\n" not in shown, "the dropped line ran", shown)
# Each key once the editor waits for a line again: a ^D typed while a command runs is the
# terminal's end of a line in its canonical mode, lost when the editor puts it in raw mode.
s.read_until(fresh)
s.type(b"exit\n")
t.check(s.wait() == 0, f"exit did not end the shell with 0 ({s.status})", s.shown)

history = os.path.join(work, "pmdctl", "history")
kept = open(history, "rb").read() if os.path.exists(history) else b""
t.check(kept.startswith(b"_HiStOrY_V2_\n") and b"echo\\040from\\040history\n" in kept and b"exit\n" in kept
        and b"never" not in kept, "the history file does not hold the lines entered, as libedit writes them", kept)

# A new session has them: the up arrow reaches the last session's lines; ^D ends it.
s = Session([pmdctl, "--device", "/dev/null"], env, cwd=work)
s.read_until(fresh)
s.type(b"\x1b[A\x1b[A\n")
shown = s.read_until(b"\r\nstill here\r\n")
t.check(b"still here" in shown, "the history of the session before was not there", shown)
s.read_until(fresh)
s.type(b"\x04")
t.check(s.wait() == 0, f"^D did not end the shell with 0 ({s.status})", s.shown)

shutil.rmtree(work, ignore_errors=True)
sys.exit(t.finish())
