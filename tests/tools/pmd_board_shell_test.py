#!/usr/bin/env python3
"""pmd-board's shell as a new user meets it, under a pseudo-terminal: the prompt, tab completion
of a register name and of a client name by its place in the command, a line recalled from history with the up arrow, and the end of input; then
^C at the prompt and during a command, a command after it, exit completed and run, and the history it kept.
    pmd_board_shell_test.py PMD_BOARD"""
import os
import pty
import select
import shutil
import sys
import tempfile
import time

board = sys.argv[1]
work = tempfile.mkdtemp()
failures = []


def read_until(fd, token, times=1, timeout=60):
    """What the terminal showed until token has appeared in it `times` times."""
    buf = b""
    end = time.time() + timeout
    while time.time() < end and buf.count(token) < times:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                buf += os.read(fd, 4096)
            except OSError:
                break
    return buf


def drain(fd, timeout):
    """What the terminal shows within timeout seconds: at most one read."""
    ready, _, _ = select.select([fd], [], [], timeout)
    if ready:
        try:
            return os.read(fd, 4096)
        except OSError:  # the shell has closed its side
            time.sleep(timeout)
    return b""


def check(ok, what, shown):
    if not ok:
        failures.append(f"{what}; the terminal showed {shown!r}")


pid, fd = pty.fork()
if pid == 0:
    os.environ.update(TERM="dumb", HOME=work, XDG_STATE_HOME=work)
    os.execv(board, [board, "--root", os.path.join(work, "root"), "-l", "off"])

shown = read_until(fd, b"pmd-board> ")
check(b"pmd-board> " in shown, "no prompt", shown)

os.write(fd, b"reg read CRT.CPU_ST\t\n")
shown = read_until(fd, b"STAT_CPU_STOP_MODE[0:0]: 0x0\r\npmd-board> ")
check(b"CRT.CPU_STATUS " in shown and b"CRT.CPU_STATUS: 0X00000000" in shown, "the register name was not completed",
      shown)

# What i2c takes at its third word: a client, so "i" is iram alone (not the optics' init-*).
os.write(fd, b"i2c read i\t0 4\n")
shown = read_until(fd, b"0000:")
shown += read_until(fd, b"pmd-board> ")
check(b"i2c read iram 0 4" in shown and b"0000:" in shown, "the client name was not completed", shown)

os.write(fd, b"echo from history\n")
read_until(fd, b"from history\r\npmd-board> ")
os.write(fd, b"\x1b[A\n")
shown = read_until(fd, b"from history\r\n", times=2)
check(shown.count(b"from history") >= 2, "the up arrow did not bring the line back", shown)
# End of input only once the shell waits for a line again: a ^D typed while a command runs is the
# terminal's, not the shell's.
if not shown.endswith(b"pmd-board> "):
    read_until(fd, b"pmd-board> ")

# A ^D that arrives in the instant the line editor shows its prompt can be lost, or taken as a
# literal character for the rest of the session (seen once in some twenty-five runs under load, never
# with a pause): so the first ^D comes after the shell has sat at its prompt for a second, as a
# user's would, and, as a user would, is pressed again while the shell has not ended. What the
# shell shows meanwhile is read, so that it never waits on a full terminal.
deadline = time.time() + 120
next_press = time.time() + 1.0
shown = b""
while True:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done != 0 or time.time() > deadline:
        break
    if time.time() >= next_press:
        try:
            os.write(fd, b"\x04")
        except OSError:  # the shell has closed its terminal on the way out
            pass
        next_press = time.time() + 2
    shown = (shown + drain(fd, 0.1))[-4096:]
if done == 0:
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    status = -1
check(status != -1 and os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0,
      f"end of input did not end the shell with 0 ({status})", shown[-2000:])
check(os.path.exists(os.path.join(work, "pmd-board", "history")), "no history was kept", b"")

# ^C as in bash or gdb: at the prompt it cancels the line being typed, during a command it stops
# the command (and the rest of its line), and the shell goes on; exit leaves it with status 0,
# and the history file holds the session's lines.
state = os.path.join(work, "interrupt-state")
pid, fd = pty.fork()
if pid == 0:
    os.environ.update(TERM="dumb", HOME=work, XDG_STATE_HOME=state)
    os.execv(board, [board, "--root", os.path.join(work, "root"), "-l", "off", "--clock", "virtual"])
shown = read_until(fd, b"pmd-board> ")
os.write(fd, b"echo never typed out")
read_until(fd, b"never typed out")
os.write(fd, b"\x03")
shown = read_until(fd, b"pmd-board> ")
check(b"^C" in shown and shown.endswith(b"pmd-board> "), "^C at the prompt did not give a new prompt", shown)

long_line = b"; ".join([b"tick 86400"] * 200)
os.write(fd, long_line + b"\n")
read_until(fd, b"tick: 86400 s, 1440 timer runs")  # the first has run: the line is running
os.write(fd, b"\x03")
shown = read_until(fd, b"pmd-board> ", timeout=120)
# The ^C stops a tick between two of its minutes, or comes between two ticks: the rest of the line
# does not run either way.
check(b"the rest of the line does not run" in shown and shown.count(b"tick: 86400 s") < 200,
      "^C did not stop the running command and its line", shown[-2000:])

os.write(fd, b"echo still here\n")
shown = read_until(fd, b"still here\r\npmd-board> ")
check(b"still here\r\n" in shown, "the shell did not run a command after ^C", shown)
# At the shell's own prompt Tab completes exit, which a command line's completion leaves out.
os.write(fd, b"exi\t\n")
deadline = time.time() + 120
shown = b""
while True:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done != 0 or time.time() > deadline:
        break
    shown = (shown + drain(fd, 0.1))[-4096:]
if done == 0:
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    status = -1
check(status != -1 and os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, f"exit did not end the shell with 0 ({status})",
      shown[-2000:])
history = os.path.join(state, "pmd-board", "history")
kept = open(history, "rb").read() if os.path.exists(history) else b""
# libedit writes the blanks of a line it keeps as \040.
lines = [line.replace(b"\\040", b" ").rstrip() for line in kept.split(b"\n")]
check(long_line in lines and b"echo still here" in lines and b"exit" in lines and
      not any(b"never typed out" in line for line in lines),
      "the history file does not hold the session's lines (and only those entered)", kept[-2000:])
shutil.rmtree(work, ignore_errors=True)

for f in failures:
    print("FAIL:", f)
print("pmd-board shell:", "all checks passed" if not failures else f"{len(failures)} check(s) failed")
sys.exit(1 if failures else 0)
