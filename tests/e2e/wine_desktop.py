"""A virtual X screen with Wine on it, for driving txt2csv.exe as a person
would: real X key presses and mouse clicks (xdotool), and Win32 looks at the
windows through window_probe.exe.

The programs come from the environment: TXT2CSV_EXE, TXT2CSV_WITHOUT_WINDOW_EXE
and WINDOW_PROBE_EXE (set by ctest)."""

import itertools
import json
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from xvfb import start_xvfb

ROOT = Path(__file__).resolve().parents[2]
WINE_RUN = ROOT / "scripts" / "wine-run"
WINE_FRAMES = ROOT / "scripts" / "wine-frames"
MAIN_WINDOW_IMAGE = "txt2csv.exe"

# Numbers of the main window's controls.
SEPARATOR_BOX = 369164290
GENERATE_BUTTON = 369164291
INSTRUCTIONS_LABEL = 369164309
EDITION_LABEL = 369164326
SEPARATOR_CAPTION = 369164390


def program(name):
    return Path(os.environ[name])


class Desktop:
    """An Xvfb of the given size on a free display, and a Wine session of the
    project's prefix that belongs to it: Wine's desktop process keeps the
    display of the session's first program, so each screen gets its own.

    At another DPI than 96 (100 %) the session is of a prefix of its own,
    build/wine-DPIdpi, made on first use: Wine reads the DPI from the
    prefix's registry, and the project's prefix stays at 96."""

    def __init__(self, width, height, dpi=96):
        self.size = (width, height)
        self.dpi = dpi
        if dpi == 96:
            self.prefix = os.environ.get("WINEPREFIX", str(ROOT / "build" / "wine"))
        else:
            self.prefix = str(ROOT / "build" / f"wine-{dpi}dpi")
        self.scratch = Path(tempfile.mkdtemp(prefix="txt2csv-e2e-"))
        self.programs = []
        self.had_wineserver = False

    def __enter__(self):
        self.xvfb, display = start_xvfb(*self.size)
        self.env = dict(os.environ, DISPLAY=f":{display}", WINEPREFIX=self.prefix,
                        WINEDEBUG="-all", LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8")
        try:
            # A server already there (scripts/with-wine starts one) is ended
            # with its processes, and a fresh one is left at the end.
            self.had_wineserver = self._end_wineserver()
            if self.dpi != 96:
                os.makedirs(self.prefix, exist_ok=True)
            self._start_wineserver()
            if self.dpi != 96:
                self._set_dpi()
            subprocess.run([WINE_FRAMES, "wine"], env=self.env, check=True, stdin=subprocess.DEVNULL)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *_):
        self.stop_programs()
        self._end_wineserver()
        if self.had_wineserver:
            self._start_wineserver()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def _wineserver(self, option):
        return subprocess.run(["wineserver", option], env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    def _end_wineserver(self):
        """Ends the prefix's server and its processes; whether one was running."""
        ended = self._wineserver("-k") == 0
        self._wineserver("-w")
        return ended

    def _start_wineserver(self):
        # Persistent, and apart from any pipe of ours.
        if self._wineserver("-p") != 0:
            raise RuntimeError("wineserver did not start")

    def _set_dpi(self):
        # Wine reads it when a program starts; 96 where there is none. The
        # processes that making a new prefix starts have read it already, so
        # the session starts again once it is set.
        quiet = dict(env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
        made = not os.path.exists(os.path.join(self.prefix, "system.reg"))
        if made:
            subprocess.run([WINE_RUN, "wineboot", "-i"], check=True, **quiet)
        subprocess.run([WINE_RUN, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                        "/t", "REG_DWORD", "/d", str(self.dpi), "/f"], check=True, **quiet)
        if made:
            self._end_wineserver()
            self._start_wineserver()

    # Programs.

    def _launch(self, executable, arguments, cwd=None, environment=None,
                output=subprocess.DEVNULL, errors=subprocess.DEVNULL):
        return subprocess.Popen([WINE_RUN, str(executable), *map(str, arguments)],
                                cwd=cwd or self.scratch, env=dict(self.env, **(environment or {})),
                                stdin=subprocess.DEVNULL, stdout=output, stderr=errors)

    def start(self, executable, *arguments, cwd=None, environment=None,
              errors=subprocess.DEVNULL):
        """Starts a program; `environment` adds to the session's, and what it
        writes to its standard error goes to `errors` (a file)."""
        started = self._launch(executable, arguments, cwd, environment, errors=errors)
        self.programs.append(started)
        return started

    def _launch_probe(self, arguments):
        # Its answer is read through a file: Wine's background processes
        # would keep a pipe open.
        output = tempfile.TemporaryFile(dir=self.scratch)
        started = self._launch(program("WINDOW_PROBE_EXE"), arguments, output=output)
        started.arguments, started.answer = arguments, output
        return started

    def start_probe(self, *arguments):
        """window_probe started, to run beside the test; probe_answer waits for it."""
        started = self._launch_probe(arguments)
        self.programs.append(started)
        return started

    def probe_answer(self, started, check=True, timeout=120):
        try:
            status = started.wait(timeout)
        except subprocess.TimeoutExpired:
            started.kill()
            started.wait()
            asked = " ".join(map(str, started.arguments))
            raise AssertionError(f"window_probe {asked} gave no answer in {timeout} s")
        with started.answer as output:
            output.seek(0)
            text = output.read().decode("utf-8")
        if check and status != 0:
            asked = " ".join(map(str, started.arguments))
            raise AssertionError(f"window_probe {asked} failed: {text}")
        return json.loads(text) if text.strip() else None

    def probe(self, *arguments, check=True):
        """window_probe's answer."""
        return self.probe_answer(self._launch_probe(arguments), check)

    def main_windows(self, count, timeout=20):
        """Waits until `count` main windows are up; their handles and pids."""
        return self.probe("windows", MAIN_WINDOW_IMAGE, count, int(timeout * 1000))

    def start_main_window(self, *arguments, cwd=None):
        """Starts txt2csv and waits for its window; the process and the handle."""
        before = {w["handle"] for w in self.probe("windows", MAIN_WINDOW_IMAGE, 0, 0, check=False)}
        started = self.start(program("TXT2CSV_EXE"), *arguments, cwd=cwd)
        windows = self.main_windows(len(before) + 1)
        return started, next(w["handle"] for w in windows if w["handle"] not in before)

    def running(self):
        return [p for p in self.programs if p.poll() is None]

    def stop_programs(self):
        """Ends what a test left running."""
        for started in self.running():
            started.kill()
            started.wait()
        for started in self.programs:
            if hasattr(started, "answer"):
                started.answer.close()
        self.programs.clear()

    def describe(self, handle):
        return self.probe("describe", handle)

    def wait_for(self, handle, condition, timeout=10):
        """The window's description once `condition` holds for it."""
        until = time.monotonic() + timeout
        while True:
            description = self.describe(handle)
            if condition(description) or time.monotonic() > until:
                return description
            time.sleep(0.1)

    def pixels(self, rect):
        """What the screen shows in a rectangle (left, top, right, bottom), as RGB bytes."""
        left, top, right, bottom = rect
        area = f"{right - left}x{bottom - top}+{left}+{top}"
        return subprocess.run(["import", "-window", "root", "-crop", area, "-depth", "8", "rgb:-"],
                              env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              check=True).stdout

    # X input.

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *map(str, arguments)], env=self.env, check=True,
                       stdin=subprocess.DEVNULL)

    def keys(self, *names):
        self.xdotool("key", "--delay", 50, *names)

    def type(self, text):
        self.xdotool("type", "--delay", 50, text)

    def click(self, point):
        self.xdotool("mousemove", point[0], point[1], "click", 1)

    def drag(self, start, end):
        self.xdotool("mousemove", start[0], start[1], "mousedown", 1)
        for step in range(1, 11):
            x = start[0] + (end[0] - start[0]) * step // 10
            y = start[1] + (end[1] - start[1]) * step // 10
            self.xdotool("mousemove", x, y)
        self.xdotool("mouseup", 1)


class held_open:
    """A file held open by another program, hold_file.exe, inside the with
    block, with the access ("read", "write") and sharing ("none", "read",
    "write") asked for."""

    serial = itertools.count()

    def __init__(self, desktop, name, access, share):
        tag = f"{os.getpid()}-{next(self.serial)}"
        self.desktop = desktop
        self.ready, self.release = f"txt2csv-e2e-ready-{tag}", f"txt2csv-e2e-release-{tag}"
        self.holder = desktop.start(program("HOLD_FILE_EXE"), windows_path(name), access, share,
                                    self.ready, self.release)

    def __enter__(self):
        # Fails when it could not open the file.
        self.desktop.probe("wait-event", self.ready, 20000)
        return self

    def __exit__(self, *_):
        self.desktop.probe("set-event", self.release)
        if ended_with(self.holder) != 0:
            raise AssertionError("hold_file did not let go of the file")


def ended_with(started, timeout=10):
    """The exit status, or None when the process is still running."""
    try:
        return started.wait(timeout)
    except subprocess.TimeoutExpired:
        return None


def control(description, number):
    return next(c for c in description["controls"] if c["id"] == number)


def windows_path(path):
    """The Wine path of a Unix path, by the prefix's Z: drive."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")
