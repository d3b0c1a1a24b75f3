#!/usr/bin/env python3
"""What the tools do on a terminal that they do nowhere else. A write that replaces a file, or a
download, asks first and does nothing on no, as i2c-tools' writes do; -y does it without asking; a
script never asks, and there a calibration file of another length than the driver's is refused;
both tools alike. A download that takes more than a moment shows how far it has got.
    terminal_test.py PMD_BOARD PMDCTL"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import Checks, Session  # noqa: E402

board, pmdctl = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
work = tempfile.mkdtemp()
root = os.path.join(work, "root")
calibration = os.path.join(root, "data", "pmd_reg")
env = {"TERM": "dumb", "HOME": work, "XDG_STATE_HOME": work}
t = Checks("the tools on a terminal")
question = b"Replace the calibration file? [y/N] "


def on_board(*args):
    return Session([board, "--root", root, "-l", "off", *args], env, cwd=work)


def calibration_bytes():
    return open(calibration, "rb").read() if os.path.exists(calibration) else None


# A first boot makes the root and its 284-byte calibration file.
s = on_board("-c", "")
t.check(s.wait() == 0, "the first boot failed", s.shown)
whole = calibration_bytes()
t.check(whole is not None and len(whole) == 284, "the first boot made no 284-byte calibration file")

for answer, status, kept in ((b"n", 1, True), (b"", 1, True), (b"y", 0, False)):
    s = on_board("-c", "file write reg 1 2 3")
    shown = s.read_until(question)
    t.check(b"with 3 bytes, but the driver's is 284 bytes, a word for each register" in shown,
            "the question does not say what the write does to the calibration file", shown)
    s.type(answer + b"\n")
    t.check(s.wait() == status, f"answered {answer!r}: the exit status is {s.status}, not {status}", s.shown)
    t.check((calibration_bytes() == whole) == kept,
            f"answered {answer!r}: the calibration file was {'changed' if kept else 'not written'}", s.shown)
    if answer != b"y":
        t.check(b"file write reg 1 2 3: not done: the answer was no (-y answers yes)" in s.shown,
                "a no is not told as a command not done", s.shown)
t.check(calibration_bytes() == b"\x01\x02\x03", "the yes did not write the 3 bytes")

# -y on a terminal: no question; a script on a terminal: no question, and the wrong length refused.
s = on_board("-y", "-c", "file write reg 4 5")
t.check(s.wait() == 0 and question not in s.shown, "-y still asked, or failed", s.shown)
t.check(calibration_bytes() == b"\x04\x05", "-y did not write the 2 bytes")
script = os.path.join(work, "short.pmd")
with open(script, "w") as f:
    f.write("file write reg 6\n")
s = on_board("--script", script)
t.check(s.wait() == 2 and question not in s.shown and b"(-y writes them all the same)" in s.shown,
        "a script on a terminal asked, or was not refused the short calibration file", s.shown)
image = os.path.join(work, "image.bin")
with open(image, "wb") as f:
    f.write(bytes(range(40)))
with open(script, "w") as f:
    f.write(f"file write fw @{image}\ndownload\n")
s = on_board("--script", script)
t.check(s.wait() == 0 and b"[y/N]" not in s.shown and b"download: 40 bytes in 3 chunks; bus: " in s.shown,
        "a script asked before writing the firmware image and downloading it, or failed", s.shown)

# The download asks too, saying what it sends.
s = on_board("-c", "download")
shown = s.read_until(b"Download the firmware again? [y/N] ")
t.check(b"download sends the firmware image " in shown and b"(40 bytes in 3 chunks) into the PMD again" in shown,
        "the download's question does not say what it sends", shown)
s.type(b"yes\n")
t.check(s.wait() == 0 and b"download: 40 bytes in 3 chunks; bus: 6 transfers" in s.shown,
        "the download did not run after yes", s.shown)

# On a bus that takes its time (0.8 s for the 188 chunks of the sample image at 100 kHz), the
# download shows its transfers as they go, then clears the line for what it sent.
with open(image, "wb") as f:
    f.write(bytes(range(256)) * 11 + bytes(186))  # 3002 bytes
s = on_board("-y", "--set", "wire_time=1", "--firmware", image, "-c", "download")
t.check(s.wait() == 0, "the download on a slow bus failed", s.shown)
t.check(b"download: " in s.shown and b" of 376 transfers" in s.shown and b"\r\x1b[K" in s.shown
        and b"download: 3002 bytes in 188 chunks; bus: 376 transfers" in s.shown,
        "the download on a slow bus showed no progress, or did not clear it", s.shown)

# pmdctl asks the same before the request, which a descriptor that is no laser_dev then refuses.
s = Session([pmdctl, "--device", "/dev/null", "-c", "file write reg 1 2 3"], env, cwd=work)
shown = s.read_until(question)
t.check(b"pmdctl: file write reg replaces the calibration file /data/pmd_reg" in shown,
        "pmdctl does not ask before replacing the calibration file", shown)
s.type(b"n\n")
t.check(s.wait() == 1 and b"not done: the answer was no" in s.shown and b"ENOTTY" not in s.shown
        and b"ENOSYS" not in s.shown, "pmdctl made the request after a no", s.shown)
s = Session([pmdctl, "--device", "/dev/null", "-c", "file write reg 1 2 3"], env, cwd=work)
s.read_until(question)
s.type(b"y\n")
t.check(s.wait() == 1 and (b"ENOTTY" in s.shown or b"ENOSYS" in s.shown), "pmdctl made no request after a yes",
        s.shown)

shutil.rmtree(work, ignore_errors=True)
sys.exit(t.finish())
