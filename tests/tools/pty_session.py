"""A tool run on a pseudo-terminal, as a person at a terminal runs it: what it shows, keys typed
into it, its exit status. PMD_BOARD_EMULATOR, when set, is the command that runs the tool (e.g.
qemu-user), so that the target's build is met the same way."""
import os
import pty
import select
import shlex
import signal
import time


class Session:
    def __init__(self, argv, env=None, cwd=None):
        emulator = shlex.split(os.environ.get("PMD_BOARD_EMULATOR", ""))
        self.shown = b""
        self.pending = b""
        self.status = None
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            if cwd:
                os.chdir(cwd)
            os.environ.update(env or {})
            command = emulator + list(argv)
            try:
                os.execvp(command[0], command)
            finally:
                os._exit(127)

    def read_until(self, token, times=1, timeout=60):
        """What the terminal showed up to the `times`-th token after what was read before, that
        token included (all that came, when it did not come in time); what came after it is kept
        for the next call. Everything read is kept in self.shown too."""
        end = time.time() + timeout
        while time.time() < end and self.pending.count(token) < times:
            ready, _, _ = select.select([self.fd], [], [], 0.2)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                self.pending += chunk
                self.shown += chunk
        at = -len(token)
        for _ in range(times):
            at = self.pending.find(token, at + len(token))
            if at < 0:
                break
        cut = len(self.pending) if at < 0 else at + len(token)
        got, self.pending = self.pending[:cut], self.pending[cut:]
        return got

    def type(self, keys):
        os.write(self.fd, keys)

    def wait(self, timeout=120):
        """The exit status, reading what it shows meanwhile; -1 when it did not end in time."""
        end = time.time() + timeout
        while time.time() < end:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done != 0:
                self.read_until(b"\0", timeout=0.3)  # what it left behind
                self.status = os.WEXITSTATUS(status) if os.WIFEXITED(status) else -1
                return self.status
            self.read_until(b"\0", timeout=0.1)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        self.status = -1
        return -1


class Checks:
    def __init__(self, what):
        self.what = what
        self.failures = []

    def check(self, ok, why, shown=b""):
        if not ok:
            self.failures.append(f"{why}; the terminal showed {shown[-1500:]!r}")

    def finish(self):
        for f in self.failures:
            print("FAIL:", f)
        print(f"{self.what}:", "all checks passed" if not self.failures else f"{len(self.failures)} check(s) failed")
        return 1 if self.failures else 0
