"""A private X server, the editor running on it, and a user's hands on the
mouse and the keyboard (xdotool). Standard library only.

There is no window manager: the windows sit where the program puts them,
nothing is decorated, and a window gets the keyboard only when the program
or the driver gives it the input focus. Everything the driver waits for it
polls for, up to a deadline generous enough for a busy CI machine."""

import os
import re
import select
import shutil
import subprocess
import time

import pixels

DEADLINE = 20.0  # seconds for any one thing to happen


class Failure(Exception):
    pass


def wait_until(what: str, probe, timeout: float = DEADLINE, interval: float = 0.02):
    """Polls `probe` until it returns something true, and returns that."""
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def require_tools(*names: str):
    missing = [n for n in names if shutil.which(n) is None]
    if missing:
        raise Failure("missing programs: " + ", ".join(missing) + " (scripts/bootstrap installs them)")


class XServer:
    """Xvfb on the first free display number, which it reports itself, so
    that several can run side by side."""

    def __init__(self, workdir: str, size: str = "1024x768x24"):
        require_tools("Xvfb", "xdotool", "xwd")
        self.log = open(os.path.join(workdir, "xvfb.log"), "wb")
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            # -noreset: without it the server resets whenever its last client
            # leaves, as each xdotool poll does before the editor is up, and a
            # client that connects during a reset is refused.
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        os.close(write_end)
        number = b""
        end = time.monotonic() + DEADLINE
        try:
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0.0, end - time.monotonic()))
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    self.close()
                    raise Failure("Xvfb reported no display number; see " + self.log.name)
                number += chunk
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()

        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("QT_", "XDG_", "WAYLAND_")) and k not in ("DISPLAY", "XAUTHORITY")}
        # Nothing of the user's desktop or of earlier runs may leak in: the
        # file dialogs keep their last folder in the settings.
        runtime = os.path.join(workdir, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env.update(DISPLAY=self.display, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8",
                        XDG_CONFIG_HOME=os.path.join(workdir, "config"), XDG_RUNTIME_DIR=runtime)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()

    # ---- the user's hands

    def xdotool(self, *args) -> str:
        run = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True,
                             text=True, timeout=DEADLINE)
        if run.returncode != 0 and args[0] != "search":  # search fails when it finds nothing
            raise Failure(f"xdotool {' '.join(map(str, args))}: {run.stderr.strip()}")
        return run.stdout

    # One xdotool run per step keeps a move and the button that follows it in
    # order on one connection.
    def move(self, x: int, y: int):
        self.xdotool("mousemove", x, y)

    def click(self, x: int, y: int):
        self.xdotool("mousemove", x, y, "click", 1)

    def press(self, x: int, y: int):
        self.xdotool("mousemove", x, y, "mousedown", 1)

    def release(self):
        self.xdotool("mouseup", 1)

    def key(self, *keys: str):
        self.xdotool("key", *keys)

    def type(self, text: str):
        self.xdotool("type", "--delay", 5, text)

    def focus(self, window: int):
        self.xdotool("windowfocus", "--sync", window)

    # ---- what is on the screen

    def windows(self, title: str) -> list:
        """The shown windows whose title is exactly `title`."""
        out = self.xdotool("search", "--onlyvisible", "--name", "^" + re.escape(title) + "$")
        return [int(w) for w in out.split()]

    def wait_window(self, title: str) -> int:
        return wait_until(f'a window titled "{title}"', lambda: self.windows(title))[0]

    def geometry(self, window: int) -> dict:
        out = self.xdotool("getwindowgeometry", "--shell", window)
        return {k: int(v) for k, v in (line.split("=") for line in out.split())
                if k in ("X", "Y", "WIDTH", "HEIGHT")}

    def dump(self, window: int = None) -> pixels.Image:
        """The window's pixels (the whole screen without a window)."""
        target = ["-root"] if window is None else ["-id", str(window)]
        run = subprocess.run(["xwd", "-silent", *target], env=self.env, capture_output=True,
                             timeout=DEADLINE)
        if run.returncode != 0:
            raise Failure("xwd: " + run.stderr.decode(errors="replace").strip())
        return pixels.XwdDump(run.stdout)


class Program:
    """A program on the X server, its output collected in a log file."""

    def __init__(self, server: XServer, argv: list, workdir: str, name: str):
        self.log = open(os.path.join(workdir, name + ".log"), "wb")
        if os.sep in argv[0]:  # it runs in `workdir`
            argv = [os.path.abspath(argv[0]), *argv[1:]]
        self.proc = subprocess.Popen(argv, cwd=workdir, env=server.env, stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=subprocess.STDOUT)

    def wait_exit(self) -> int:
        try:
            return self.proc.wait(DEADLINE)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end") from None

    def output(self) -> str:
        self.log.flush()
        with open(self.log.name, "rb") as f:
            return f.read().decode(errors="replace")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.log.close()
