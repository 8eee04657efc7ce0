#!/usr/bin/env python3
"""End-to-end tests of pillars as people run it: the window on an X display
(Xvfb), the view in a terminal (tmux), and the run with neither; walks
recorded and played in both, the window's map pane, and levels of one's own
walked in both.

Usage: desktop_tests.py BUILD-DIR [GROUP...]

The build folder holds pillars and pillars-snap. The window's pixels and the
terminal's cells are compared with the frames pillars-snap records for the
same keys. Prints PASS or FAIL for each case and exits non-zero if any failed.
Given GROUPs (say, "window" or "walks"), runs only the groups whose names
hold one of them.
"""

import hashlib
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from harness import Cases, Failure, check, start_xvfb

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 640, 480
HALF_BLOCK = "\u2580"


def wait_for(what, probe, timeout, step=0.1):
    """Calls probe() until it returns (True, detail) or the time is up; on
    time-out fails with the last detail."""
    deadline = time.monotonic() + timeout
    detail = ""
    while True:
        ok, detail = probe()
        if ok:
            return detail
        if time.monotonic() > deadline:
            raise Failure(f"{what}: {detail}")
        time.sleep(step)


# ---- Processes ------------------------------------------------------------

class Processes:
    """Every process a case starts, ended when the run ends."""

    def __init__(self):
        self.started = []
        self.tmux_sockets = []

    def start(self, args, **kwargs):
        proc = subprocess.Popen(args, **kwargs)
        self.started.append(proc)
        return proc

    def end_all(self):
        for proc in reversed(self.started):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(timeout=5)
        self.started.clear()
        for sock in self.tmux_sockets:
            subprocess.run(["tmux", "-L", sock, "kill-server"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=10)
        self.tmux_sockets.clear()


PROCESSES = Processes()


def run(args, timeout=20, **kwargs):
    return subprocess.run(args, timeout=timeout, **kwargs)


# The settings the cases run with: the hint of the keys at start left out,
# but for the cases that look at it (each with a folder of its own). Made
# by main().
SETTINGS = {"home": None}


def settings_home(work, name, text):
    """A folder for XDG_CONFIG_HOME whose pillars.conf holds text."""
    home = os.path.join(work, name)
    os.makedirs(os.path.join(home, "pillars"), exist_ok=True)
    with open(os.path.join(home, "pillars", "pillars.conf"), "w") as f:
        f.write(text)
    return home


def clean_env(**extra):
    """The environment without any display or a chosen video driver, and
    with the cases' settings rather than the user's."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "TMUX", "TMUX_PANE"):
        env.pop(name, None)
    if SETTINGS["home"]:
        env["XDG_CONFIG_HOME"] = SETTINGS["home"]
    env.update(extra)
    return env


def under_home(path):
    """A folder as the notes show it: the home folder as ~."""
    home = os.environ.get("HOME", "").rstrip("/")
    if len(home) > 1 and (path == home or path.startswith(home + "/")):
        return "~" + path[len(home):]
    return path


def check_idle(pid, seconds=1.0):
    """A process waiting for a key uses (next to) no CPU time."""
    ticks = os.sysconf("SC_CLK_TCK")

    def cpu():
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime
    before = cpu()
    time.sleep(seconds)
    used = (cpu() - before) / ticks
    check(used < 0.05 * seconds, f"it used {used:.2f} s of CPU in {seconds:.1f} s while waiting for a key")


# ---- Pictures -------------------------------------------------------------

def parse_ppm(data):
    """Width, height and RGB bytes of a binary PPM."""
    width, height, pixels, _ = ppm_at(data, 0)
    return width, height, pixels


def ppm_at(data, i):
    """Width, height and RGB bytes of the binary PPM at data[i:], and where
    it ends."""
    fields = []
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] not in (b"\n", b""):
                i += 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    check(fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit PPM picture")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[i + 1:i + 1 + width * height * 3]
    check(len(pixels) == width * height * 3, "a cut-off PPM picture")
    return width, height, pixels, i + 1 + len(pixels)


def to_rgb(source_args, env=None):
    """Runs a picture through ImageMagick into RGB bytes."""
    result = run(["/usr/bin/convert", *source_args, "ppm:-"], capture_output=True, env=env)
    check(result.returncode == 0, "convert: " + result.stderr.decode(errors="replace").strip())
    return parse_ppm(result.stdout)


def read_png(path):
    width, height, pixels = to_rgb([path])
    check((width, height) == (WIDTH, HEIGHT), f"{path} is {width}x{height}")
    return pixels


def window_pixels(wid, env):
    """What the window shows, as (width, height, RGB), or None while it
    cannot be read."""
    shot = run(["xwd", "-id", wid, "-silent"], capture_output=True, env=env)
    if shot.returncode != 0 or not shot.stdout:
        return None
    result = run(["/usr/bin/convert", "xwd:-", "ppm:-"], input=shot.stdout, capture_output=True, env=env)
    if result.returncode != 0:
        return None
    return parse_ppm(result.stdout)


def scaled_view(frame, width, height, border):
    """The window's expected pixels: the frame at the largest integer scale
    that fits, each pixel a k x k block, centred, the rest in the border
    colour. Returns (k, pixels)."""
    k = min(width // WIDTH, height // HEIGHT)
    check(k >= 1, f"a {width}x{height} window holds no whole-pixel picture")
    left = (width - WIDTH * k) // 2
    top = (height - HEIGHT * k) // 2
    right = width - left - WIDTH * k
    border_line = border * width
    lines = []
    for y in range(HEIGHT):
        row = frame[y * WIDTH * 3:(y + 1) * WIDTH * 3]
        if k > 1:
            row = b"".join(row[x * 3:x * 3 + 3] * k for x in range(WIDTH))
        lines.extend([border * left + row + border * right] * k)
    return k, border_line * top + b"".join(lines) + border_line * (height - top - HEIGHT * k)


def first_difference(actual, expected, width):
    for i in range(0, min(len(actual), len(expected)), 3):
        if actual[i:i + 3] != expected[i:i + 3]:
            n = i // 3
            return f"pixel ({n % width}, {n // width}) is {actual[i:i + 3].hex()}, expected {expected[i:i + 3].hex()}"
    return "sizes differ"


def wait_for_window_view(what, wid, env, frame, border, scale, size=None, timeout=8):
    """Waits until the window shows frame at integer scale `scale` (and
    has the given size)."""
    def probe():
        shot = window_pixels(wid, env)
        if shot is None:
            return False, "the window cannot be read"
        width, height, pixels = shot
        if size and (width, height) != size:
            return False, f"the window is {width}x{height}, not {size[0]}x{size[1]}"
        k = min(width // WIDTH, height // HEIGHT)
        if k != scale:
            return False, f"the {width}x{height} window holds scale {k}, not {scale}"
        _, expected = scaled_view(frame, width, height, border)
        if pixels != expected:
            return False, first_difference(pixels, expected, width)
        return True, ""
    wait_for(what, probe, timeout)


# ---- The data files and pillars-snap's frames -----------------------------

def make_data(build, folder):
    os.makedirs(folder)
    textures, palette = os.path.join(build, "texlib3.raw"), os.path.join(build, "3.pal")
    if os.path.isfile(textures) and os.path.isfile(palette):
        shutil.copy(textures, folder)
        shutil.copy(palette, folder)
        return
    # Five 128x128 textures whose texels differ by texture, row and column;
    # a palette whose entry i is (i, 255 - i, 2i mod 256).
    data = bytes((t * 37 + r * 3 + u * 5) % 256 for t in range(5) for r in range(128) for u in range(128))
    with open(os.path.join(folder, "texlib3.raw"), "wb") as f:
        f.write(data)
    lines = ["JASC-PAL", "0100", "256"] + [f"{i} {255 - i} {i * 2 % 256}" for i in range(256)]
    with open(os.path.join(folder, "3.pal"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())


def palette_zero(folder):
    """Palette entry 0 as the screen shows it: the file's 8-bit values cut to
    the DAC's 6 bits, then widened back to 8."""
    with open(os.path.join(folder, "3.pal"), "rb") as f:
        entry = f.read().decode("latin-1").splitlines()[3].split()
    return bytes(((int(v) >> 2) * 255 + 31) // 63 for v in entry[:3])


def snap_frames(snap, data, folder, keys, count):
    result = run([snap, "--keys", keys, "--png", folder], cwd=data, capture_output=True, stdin=subprocess.DEVNULL)
    check(result.returncode == 0, f"pillars-snap failed: {result.stderr.decode(errors='replace')}")
    return [read_png(os.path.join(folder, f"frame-{n:04d}.png")) for n in range(count)]


# ---- The window -----------------------------------------------------------

class Xvfb:
    def __init__(self, width, height):
        self.proc, display = start_xvfb(width, height, PROCESSES.start)
        self.env = clean_env(DISPLAY=display, SDL_RENDER_DRIVER="software")
        # In a sanitizer build: the X and D-Bus libraries SDL loads for a
        # display keep memory to the end, which LeakSanitizer would report
        # as pillars' failure. (The window's own code is leak-checked by the
        # unit tests on SDL's dummy driver.)
        options = [o for o in self.env.get("ASAN_OPTIONS", "").split(":") if o]
        self.env["ASAN_OPTIONS"] = ":".join(options + ["detect_leaks=0"])

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class WindowRun:
    """pillars started on the X display (with args), and its window."""

    def __init__(self, pillars, data, work, name, env, args=(), **extra_env):
        env = dict(env, **extra_env)
        self.out_path = os.path.join(work, name + ".out")
        self.err_path = os.path.join(work, name + ".err")
        self.env = env
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.proc = PROCESSES.start([pillars, *args], cwd=data, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                        stderr=err)
        found = run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(self.proc.pid)],
                    capture_output=True, text=True, env=env, timeout=20)
        check(found.returncode == 0 and found.stdout.split(), "no window appeared")
        self.wid = found.stdout.split()[0]

    def keys(self, *names):
        run(["xdotool", "key", "--delay", "50", *names], env=self.env, check=True)

    def size(self):
        shot = window_pixels(self.wid, self.env)
        return shot[:2] if shot else None

    def wait_exit(self, timeout=10):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"pillars still runs {timeout} s later")

    def stdout(self):
        with open(self.out_path, "rb") as f:
            return f.read()

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode(errors="replace")


def window_cases(ctx):
    frames = ctx.frames
    border = ctx.border
    display = Xvfb(1024, 768)
    try:
        win = None

        def opens():
            nonlocal win
            win = WindowRun(ctx.pillars, ctx.data, ctx.work, "window", display.env)
            # 640x480 is the largest integer multiple that fits on a 1024x768 desktop.
            check(win.size() == (640, 480), f"the window is {win.size()}, expected 640x480")
        ctx.case("window opens at 1x on a 1024x768 desktop", opens)

        def first_frame():
            check(win, "no window")
            wait_for_window_view("the first frame", win.wid, display.env, frames[0], border, 1)
        ctx.case("window shows the first frame exactly", first_frame)

        def idles():
            check(win, "no window")
            check_idle(win.proc.pid)
        ctx.case("window waits for a key without using the CPU", idles)

        def arrow_keys():
            check(win, "no window")
            win.keys("Left")
            wait_for_window_view("after Left", win.wid, display.env, frames[1], border, 1)
            win.keys("KP_Left")  # the keypad with NumLock off
            wait_for_window_view("after keypad Left", win.wid, display.env, frames[2], border, 1)
            win.keys("Up")
            wait_for_window_view("after Up", win.wid, display.env, frames[3], border, 1)
        ctx.case("window arrow keys (cursor and keypad) give pillars-snap's frames", arrow_keys)

        def escape_ends():
            check(win, "no window")
            win.keys("Escape")
            code = win.wait_exit()
            check(code == 0, f"exit code {code}, expected 0")
            check(win.stdout() == b"", f"standard output: {win.stdout()!r}")
        ctx.case("window Escape ends with exit code 0", escape_ends)

        def close_ends():
            tool = os.path.join(ctx.work, "close_window")
            built = run(["cc", "-o", tool, os.path.join(HERE, "close_window.c"), "-lX11"], capture_output=True)
            check(built.returncode == 0, "cannot build close_window: " + built.stderr.decode(errors="replace"))
            closing = WindowRun(ctx.pillars, ctx.data, ctx.work, "window-close", display.env)
            wait_for_window_view("the first frame", closing.wid, display.env, frames[0], border, 1)
            sent = run([tool, closing.wid], env=display.env, capture_output=True)
            check(sent.returncode == 0, "close_window failed: " + sent.stderr.decode(errors="replace"))
            code = closing.wait_exit()
            check(code == 0, f"exit code {code}, expected 0")
        ctx.case("window close button ends with exit code 0", close_ends)

        def f12_saves():
            pictures = os.path.join(ctx.work, "window-pictures")
            os.makedirs(pictures)
            shooting = WindowRun(ctx.pillars, ctx.data, ctx.work, "window-f12", display.env,
                                 XDG_PICTURES_DIR=pictures)
            wait_for_window_view("the first frame", shooting.wid, display.env, frames[0], border, 1)
            shooting.keys("F12")
            wait_for("the first picture", lambda: (len(os.listdir(pictures)) == 1, "no picture"), 5)
            shooting.keys("Left")
            wait_for_window_view("after Left", shooting.wid, display.env, frames[1], border, 1)
            shooting.keys("F12", "shift+F12")
            wait_for("two more pictures", lambda: (len(os.listdir(pictures)) == 3, str(os.listdir(pictures))), 5)
            shooting.keys("Left")
            wait_for_window_view("after the second Left", shooting.wid, display.env, frames[2], border, 1)
            shooting.keys("Escape")
            code = shooting.wait_exit()
            check(code == 0, f"exit code {code}, expected 0")
            check(shooting.stdout() == b"", f"standard output: {shooting.stdout()!r}")
            names = sorted(os.listdir(pictures))
            check(names == ["pillars-0001.png", "pillars-0002.png", "pillars-0003.png"], f"pictures: {names}")
            for name, frame in zip(names, (frames[0], frames[1], frames[1])):
                check(read_png(os.path.join(pictures, name)) == frame, f"{name} is not pillars-snap's frame")
            told = [f"pillars: screenshot saved as {os.path.join(pictures, n)}" for n in names]
            check(shooting.stderr().splitlines() == told, f"standard error: {shooting.stderr()!r}")
        ctx.case("window F12 saves pillars-snap's frame in XDG_PICTURES_DIR and says where", f12_saves)

        def missing_data():
            empty = os.path.join(ctx.work, "empty-window")
            os.makedirs(empty)
            # Nothing installed where pillars looks: it runs where it stands.
            env = dict(display.env, XDG_DATA_HOME=empty, XDG_DATA_DIRS=empty)
            result = run([ctx.pillars], cwd=empty, env=env, stdin=subprocess.DEVNULL, capture_output=True)
            check(result.returncode == 2, f"exit code {result.returncode}, expected 2")
            check(re.fullmatch(rb"Runtime error 2 at 0x[0-9A-F]{8}\r\n(  0x[0-9A-F]{8}\r\n)*\r\n", result.stdout),
                  f"standard output is not the runtime error report: {result.stdout!r}")
            err = result.stderr.decode(errors="replace").split("\n")
            check(len(err) == 3 and err[2] == ""
                  and err[0] == "pillars: that was the program's report of a refused file operation "
                                "(error 2: file not found)"
                  and err[1].startswith("pillars: texlib3.raw and 3.pal are missing; the data files are in ")
                  and " --data " in err[1], f"standard error is not the report's line and the hint: {err!r}")
        ctx.case("window started in an empty folder: the runtime error report, exit code 2, what it was and a hint",
                 missing_data)
    finally:
        display.close()

    display = Xvfb(1600, 1200)
    try:
        win = None

        def starts_scaled():
            nonlocal win
            win = WindowRun(ctx.pillars, ctx.data, ctx.work, "window-big", display.env, ("--scale", "whole"))
            wait_for_window_view("the first frame at 2x", win.wid, display.env, frames[0], border, 2, (1280, 960))
        ctx.case("window starts at 2x on a 1600x1200 desktop, pixels as 2x2 blocks", starts_scaled)

        def resizes():
            check(win, "no window")
            for width, height, scale in ((1000, 800, 1), (1300, 1000, 2)):
                run(["xdotool", "windowsize", win.wid, str(width), str(height)], env=display.env, check=True)
                wait_for_window_view(f"at {width}x{height}", win.wid, display.env, frames[0], border, scale,
                                     (width, height))
            win.keys("Left")
            wait_for_window_view("after Left at 1300x1000", win.wid, display.env, frames[1], border, 2)
            win.keys("Escape")
            code = win.wait_exit()
            check(code == 0, f"exit code {code}, expected 0")
        ctx.case("window resized shows the same frame scaled and letterboxed", resizes)
    finally:
        display.close()


# ---- The window under a window manager --------------------------------------

def window_geometry(wid, env):
    """The window's inner size as the window manager left it."""
    shot = window_pixels(wid, env)
    return shot[:2] if shot else None


def content_box(width, height, pixels, border, limit_x):
    """The box (x0, y0, x1, y1) of the pixels left of limit_x that are not
    the letterbox's colour (the frame's own dark parts are that colour too:
    the box is compared with the frame's own)."""
    xs, ys = [], []
    for y in range(0, height):
        row = pixels[y * width * 3:(y * width + limit_x) * 3]
        hits = [x for x in range(0, limit_x, 2) if row[x * 3:x * 3 + 3] != border]
        if hits:
            ys.append(y)
            xs += (hits[0], hits[-1])
    return (min(xs), ys[0], max(xs), ys[-1]) if ys else None


def sizing_cases(ctx):
    """Every order of F2 and Alt+Enter up to four presses, under openbox:
    the window ends at the size its state asks for, and the picture fills
    its part at 4:3."""
    if not shutil.which("openbox"):
        ctx.case("window sizing under a window manager", lambda: check(False, "openbox is not installed"))
        return
    border = bytes(ctx.border)
    display = Xvfb(1280, 1024)
    wm = PROCESSES.start(["openbox", "--sm-disable"], env=display.env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    frame_box = content_box(640, 480, bytes(ctx.frames[0]), border, 640)
    shots = os.path.join(ctx.work, "sizing")
    os.makedirs(shots, exist_ok=True)
    try:
        def wm_class():
            win = WindowRun(ctx.pillars, ctx.data, ctx.work, "window-class", display.env)
            got = run(["xprop", "-id", win.wid, "WM_CLASS"], env=display.env, capture_output=True, text=True)
            check("org.example.pillars" in got.stdout, f"WM_CLASS: {got.stdout.strip()}")
            win.keys("Escape")
            check(win.wait_exit() == 0, "exit code")
        ctx.case("window WM_CLASS is the desktop entry's id (StartupWMClass)", wm_class)

        def presses(n):
            if n == 0:
                yield ()
                return
            for rest in presses(n - 1):
                yield rest + ("F2",)
                yield rest + ("alt+Return",)

        orders = [order for n in range(1, 5) for order in presses(n)]

        def check_orders(win, start_mapped, expected_size, shots_name):
            """Every order from a start with the pane shown or not: the size
            the state asks for each time, the picture filling its part."""
            start = expected_size[start_mapped]
            wait_for("the first frame", lambda: (window_geometry(win.wid, display.env) == start,
                                                 str(window_geometry(win.wid, display.env))), 8)
            problems = []
            for order in orders:
                mapped, full = start_mapped, False
                for key in order:
                    win.keys(key)
                    if key == "F2":
                        mapped = not mapped
                    else:
                        full = not full
                    time.sleep(0.4)
                screen = (1280, 1024)
                want = screen if full else expected_size[mapped]

                def probe():
                    size = window_geometry(win.wid, display.env)
                    return size == want, f"{size}, expected {want}"
                try:
                    wait_for(f"after {' '.join(order)}", probe, 6)
                except Failure as e:
                    problems.append(str(e))
                    continue
                shot = window_pixels(win.wid, display.env)
                name = shots_name + "-".join(k.replace("alt+Return", "AltEnter") for k in order)
                with open(os.path.join(shots, name + ".ppm"), "wb") as f:
                    f.write(b"P6 %d %d 255\n" % (shot[0], shot[1]) + shot[2])
                w, h = want
                part = w if not mapped else (min(h * 4 // 3, w - max(320, w // 3)))
                pic_w, pic_h = (part, part * 3 // 4) if part * 3 <= h * 4 else (h * 4 // 3, h)
                px, py = (part - pic_w) // 2, (h - pic_h) // 2
                k = pic_w / 640
                want_box = (px + frame_box[0] * k, py + frame_box[1] * k, px + (frame_box[2] + 1) * k - 1,
                            py + (frame_box[3] + 1) * k - 1)
                box = content_box(shot[0], shot[1], shot[2], border, part)
                if not box or any(abs(a - b) > 3 for a, b in zip(box, want_box)):
                    problems.append(f"after {' '.join(order)}: picture's content at {box}, expected "
                                    f"{tuple(round(v) for v in want_box)} ({pic_w}x{pic_h} at {px},{py})")
                # Back to the start for the next order.
                if full:
                    win.keys("alt+Return")
                if mapped != start_mapped:
                    win.keys("F2")
                time.sleep(0.4)
            win.keys("Escape")
            check(win.wait_exit() == 0, "exit code")
            check(not problems, "; ".join(problems[:4]) + (f" and {len(problems) - 4} more" if len(problems) > 4 else ""))

        def every_order():
            win = WindowRun(ctx.pillars, ctx.data, ctx.work, "window-sizing", display.env)
            # 1x fits the 1280-wide desktop beside the frame; with the pane too.
            check_orders(win, False, {False: (640, 480), True: (1248, 480)}, "")
        ctx.case(f"window sizing: every order of F2 and Alt+Enter up to four presses ({len(orders)}) under openbox "
                 "ends at the state's size with the picture filling its part", every_order)

        def every_order_from_the_map():
            # --window and map = yes: the size asked for is the picture's
            # part, the pane beside it; F2 gives the part back.
            settings = settings_home(ctx.work, "settings-sizing", "hint = no\nmap = yes\n")
            win = WindowRun(ctx.pillars, ctx.data, ctx.work, "window-sizing-map", display.env,
                            args=["--window", "800x600"], XDG_CONFIG_HOME=settings)
            check_orders(win, True, {False: (800, 600), True: (1248, 600)}, "map-800x600-")
        ctx.case(f"window sizing: --window 800x600 with the map shown at start, every order ({len(orders)}) ends at "
                 "the state's size, the picture 800x600 beside the pane or alone", every_order_from_the_map)

        def maximised():
            win = WindowRun(ctx.pillars, ctx.data, ctx.work, "window-max", display.env)
            wait_for("the first frame", lambda: (window_geometry(win.wid, display.env) == (640, 480), "not 640x480"), 8)
            time.sleep(1)  # past the sizes the window gives itself as it opens
            # Near the size of a maximised window on a 1366x768 laptop screen.
            run(["xdotool", "windowsize", win.wid, "1200", "700"], env=display.env, check=True)
            wait_for("1200x700", lambda: (window_geometry(win.wid, display.env) == (1200, 700),
                                          str(window_geometry(win.wid, display.env))), 6)
            time.sleep(0.5)
            shot = window_pixels(win.wid, display.env)
            with open(os.path.join(shots, "resized.ppm"), "wb") as f:
                f.write(b"P6 %d %d 255\n" % (shot[0], shot[1]) + shot[2])
            box = content_box(shot[0], shot[1], shot[2], border, shot[0])
            k = 700 / 480
            want = (133 + frame_box[0] * k, frame_box[1] * k, 133 + (frame_box[2] + 1) * k - 1, (frame_box[3] + 1) * k - 1)
            check(box and all(abs(a - b) <= 3 for a, b in zip(box, want)),
                  f"picture's content at {box}, expected {tuple(round(v) for v in want)}: not filling the height")
            # The size the user gave is the picture's part: F2 adds the pane
            # beside it, both shrunk at their shape to fit the 1280-wide
            # desktop; F2 again gives the part back as it was.
            win.keys("F2")
            wait_for("the pane", lambda: (window_geometry(win.wid, display.env) == (1248, 485),
                                          str(window_geometry(win.wid, display.env))), 6)
            win.keys("F2")
            wait_for("without the pane", lambda: (window_geometry(win.wid, display.env) == (1200, 700),
                                                  str(window_geometry(win.wid, display.env))), 6)
            win.keys("Escape")
            check(win.wait_exit() == 0, "exit code")
        ctx.case("window resized to 1200x700 fills its height with the picture, smoothly; F2 keeps the size given", maximised)
    finally:
        wm.terminate()
        display.close()


# ---- The terminal ---------------------------------------------------------

PANE_SCRIPT = """#!/bin/sh
# Runs pillars (with the arguments after the first three) in the pane with
# the pane as its terminal, records its process id and exit code, then keeps
# the pane open.
cd "$1" || exit 1
pillars=$2 state=$3
shift 3
sh -c 'echo $$ > "$0.pid"; p=$1; shift; exec "$p" "$@"' "$state" "$pillars" "$@"
echo $? > "$state.rc.part" && mv "$state.rc.part" "$state.rc"
echo pillars-ended
exec sleep 600
"""


def parse_cells(text):
    """The cells of a capture-pane -e text: rows of (character, fg, bg), the
    colours as RGB bytes (None: the terminal's default), reverse video
    applied."""
    rows = []
    state = SgrState()
    for line in text.split("\n"):
        cells = []
        i = 0
        while i < len(line):
            if line[i] == "\x1b" and line[i + 1:i + 2] == "[":
                j = i + 2
                while j < len(line) and not ("@" <= line[j] <= "~"):
                    j += 1
                if j < len(line) and line[j] == "m":
                    state.apply(line[i + 2:j])
                i = j + 1
                continue
            if line[i] == "\x1b":  # other escapes: charset selections and the like
                i += 2
                continue
            fg, bg = (state.bg, state.fg) if state.reverse else (state.fg, state.bg)
            cells.append((line[i], fg, bg))
            i += 1
        rows.append(cells)
    while rows and not rows[-1]:
        rows.pop()
    return rows


def xterm_colour(n):
    """Colour n of the xterm 256-colour palette, as RGB bytes."""
    base = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
            (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
            (255, 0, 255), (0, 255, 255), (255, 255, 255)]
    if n < 16:
        return bytes(base[n])
    if n < 232:
        n -= 16
        level = [0, 95, 135, 175, 215, 255]
        return bytes((level[n // 36], level[n // 6 % 6], level[n % 6]))
    return bytes([8 + 10 * (n - 232)] * 3)


class SgrState:
    def __init__(self):
        self.fg = self.bg = None
        self.reverse = False

    def apply(self, params):
        values = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else [0]
        i = 0
        while i < len(values):
            v = values[i]
            if v == 0:
                self.fg = self.bg = None
                self.reverse = False
            elif v == 7:
                self.reverse = True
            elif v == 27:
                self.reverse = False
            elif v in (38, 48) and i + 4 < len(values) and values[i + 1] == 2:
                self.set(v, bytes(values[i + 2:i + 5]))
                i += 4
            elif v in (38, 48) and i + 2 < len(values) and values[i + 1] == 5:
                self.set(v, xterm_colour(values[i + 2]))
                i += 2
            elif 30 <= v <= 37 or 90 <= v <= 97:
                self.fg = xterm_colour(v - 30 if v < 90 else v - 90 + 8)
            elif 40 <= v <= 47 or 100 <= v <= 107:
                self.bg = xterm_colour(v - 40 if v < 100 else v - 100 + 8)
            elif v == 39:
                self.fg = None
            elif v == 49:
                self.bg = None
            i += 1

    def set(self, which, colour):
        if which == 38:
            self.fg = colour
        else:
            self.bg = colour


# Where block elements are inked, as a test of a point (u, v) of the cell,
# 0 <= u, v < 1, v downward.
BLOCK_SHAPES = {
    " ": lambda u, v: False,
    "\u2588": lambda u, v: True,
    "\u2580": lambda u, v: v < 0.5,
    "\u2584": lambda u, v: v >= 0.5,
    "\u258c": lambda u, v: u < 0.5,
    "\u2590": lambda u, v: u >= 0.5,
    "\u2594": lambda u, v: v < 1 / 8,
    "\u2595": lambda u, v: u >= 7 / 8,
    "\u2596": lambda u, v: u < 0.5 and v >= 0.5,
    "\u2597": lambda u, v: u >= 0.5 and v >= 0.5,
    "\u2598": lambda u, v: u < 0.5 and v < 0.5,
    "\u2599": lambda u, v: not (u >= 0.5 and v < 0.5),
    "\u259a": lambda u, v: (u < 0.5) == (v < 0.5),
    "\u259b": lambda u, v: not (u >= 0.5 and v >= 0.5),
    "\u259c": lambda u, v: not (u < 0.5 and v >= 0.5),
    "\u259d": lambda u, v: u >= 0.5 and v < 0.5,
    "\u259e": lambda u, v: (u < 0.5) != (v < 0.5),
    "\u259f": lambda u, v: not (u < 0.5 and v < 0.5),
}
for _n in range(1, 8):
    BLOCK_SHAPES[chr(0x2580 + _n)] = (lambda n: lambda u, v: v >= 1 - n / 8)(_n)  # lower eighths
    BLOCK_SHAPES[chr(0x2590 - _n)] = (lambda n: lambda u, v: u < n / 8)(_n)      # left eighths


# The share of each block element's cell that is inked (exact for halves,
# quadrants and eighths on an 8x8 grid of sample points).
BLOCK_COVERAGE = {ch: sum(shape((i + 0.5) / 8, (j + 0.5) / 8) for i in range(8) for j in range(8)) / 64
                  for ch, shape in BLOCK_SHAPES.items()}


def cell_mean(cell):
    """The mean colour a cell shows, as three floats, or None for a cell that
    is no block element or leaves a colour to the terminal's default."""
    ch, fg, bg = cell
    share = BLOCK_COVERAGE.get(ch)
    if share is None or (share > 0 and fg is None) or (share < 1 and bg is None):
        return None
    fg = fg or bg
    bg = bg or fg
    return tuple(share * f + (1 - share) * b for f, b in zip(fg, bg))


def fit_cells(cols, rows):
    """The largest centred 4:3 box of cells twice as tall as wide:
    (left, top, width, height). rows: the picture's, a pane's but its last
    (the status row) from 10 rows on."""
    width = min(cols, 4 * rows * 2 // 3)
    height = max(1, min(rows, (3 * width + 4) // 8))
    return (cols - width) // 2, (rows - height) // 2, width, height


def region_deviation(rows, frame, box, grid=(8, 6)):
    """How far the cells' picture is from the frame: the largest difference,
    over a grid of regions of the box and the three channels, between the
    mean colour of the region's cells and the mean colour of the frame
    pixels it covers. Fails on a cell that is no block element."""
    left, top, width, height = box
    worst = 0.0
    for gy in range(grid[1]):
        y0, y1 = top + gy * height // grid[1], top + (gy + 1) * height // grid[1]
        for gx in range(grid[0]):
            x0, x1 = left + gx * width // grid[0], left + (gx + 1) * width // grid[0]
            shown = [0.0, 0.0, 0.0]
            for y in range(y0, y1):
                for x in range(x0, x1):
                    mean = cell_mean(rows[y][x])
                    check(mean is not None, f"cell {x},{y} shows {rows[y][x]!r}: not a block element in colour")
                    for c in range(3):
                        shown[c] += mean[c]
            count = (y1 - y0) * (x1 - x0)
            fx0, fx1 = (x0 - left) * WIDTH // width, (x1 - left) * WIDTH // width
            fy0, fy1 = (y0 - top) * HEIGHT // height, (y1 - top) * HEIGHT // height
            wanted = [0, 0, 0]
            for fy in range(fy0, fy1):
                line = frame[(fy * WIDTH + fx0) * 3:(fy * WIDTH + fx1) * 3]
                for c in range(3):
                    wanted[c] += sum(line[c::3])
            pixels = (fx1 - fx0) * (fy1 - fy0)
            for c in range(3):
                worst = max(worst, abs(shown[c] / count - wanted[c] / pixels))
    return worst


def cell_colours(rows):
    """Every colour the cells show: both of a block element's, the
    background of a blank."""
    colours = set()
    for row in rows:
        for ch, fg, bg in row:
            if ch == " ":
                colours.add(bg)
            elif ch in BLOCK_SHAPES:
                colours.update((fg, bg))
    return colours


class TmuxRun:
    def __init__(self, ctx, name, cols=160, rows=50, mode=None, args=(), program=None, **extra_env):
        """mode: what PILLARS_TERMINAL is set to (None: unset, the terminal
        view picks its mode itself); args: pillars' arguments; program: what
        runs instead of pillars (a script that execs it); extra_env: more of
        the environment."""
        self.sock = f"pillars-e2e-{os.getpid()}-{name}"
        PROCESSES.tmux_sockets.append(self.sock)
        self.state = os.path.join(ctx.work, name)
        env = clean_env(LANG="C.UTF-8", **extra_env)
        env.pop("PILLARS_TERMINAL", None)
        if mode:
            env["PILLARS_TERMINAL"] = mode
        env.setdefault("TERM", "xterm-256color")
        self.env = env
        script = os.path.join(ctx.work, "pane.sh")
        with open(script, "w") as f:
            f.write(PANE_SCRIPT)
        os.chmod(script, 0o755)
        command = " ".join(shlex.quote(a) for a in (script, ctx.data, program or ctx.pillars, self.state, *args))
        result = self.tmux("new-session", "-d", "-s", "t", "-x", str(cols), "-y", str(rows), command)
        check(result.returncode == 0, "tmux did not start: " + result.stderr)

    def tmux(self, *args):
        return run(["tmux", "-u", "-f", "/dev/null", "-L", self.sock, *args], capture_output=True, text=True,
                   env=self.env, timeout=10)

    def capture(self):
        return self.tmux("capture-pane", "-p", "-e", "-N", "-t", "t").stdout

    def cells(self):
        return parse_cells(self.capture())

    def flag(self, name):
        return self.tmux("display-message", "-p", "-t", "t", "#{" + name + "}").stdout.strip()

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def bytes(self, *hex_bytes):
        self.tmux("send-keys", "-t", "t", "-H", *hex_bytes)

    def wait_picture(self):
        def probe():
            rows = self.cells()
            return len(cell_colours(rows)) > 8, "no picture in the pane"
        wait_for("the terminal view", probe, 15)
        # The frame is written in one go; let it all arrive.
        return self.wait_steady()

    def wait_steady(self):
        last = [None]

        def probe():
            rows = self.cells()
            steady = rows == last[0]
            last[0] = rows
            return steady, "the pane keeps changing"
        wait_for("a steady pane", probe, 10, step=0.2)
        return last[0]

    def wait_cells(self, what, predicate):
        def probe():
            rows = self.cells()
            return predicate(rows), "not seen"
        wait_for(what, probe, 8)
        return self.wait_steady()

    def exit_code(self, timeout=10):
        path = self.state + ".rc"

        def probe():
            return os.path.exists(path), "pillars did not end"
        wait_for("the end", probe, timeout)
        with open(path) as f:
            return int(f.read().strip())

    def pid(self):
        def probe():
            return os.path.exists(self.state + ".pid"), "no process id"
        wait_for("the process id", probe, 10)
        with open(self.state + ".pid") as f:
            return int(f.read().strip())

    def check_restored(self):
        def probe():
            text = self.capture()
            return "pillars-ended" in text, "the pane shows no line from after pillars ended"
        wait_for("the normal screen", probe, 5)
        check(self.flag("alternate_on") == "0", "the alternate screen is still on")
        check(self.flag("cursor_flag") == "1", "the cursor is still hidden")
        check(self.flag("wrap_flag") == "1", "line wrapping is still off")
        shown = self.capture()
        check(not any(ch in shown for ch in BLOCK_SHAPES if ch != " "), "the picture is still on the normal screen")
        # Echo and line editing are back: typed text shows up.
        self.keys("-l", "echo-check")
        wait_for("echo", lambda: ("echo-check" in self.capture(), "typed text does not show"), 5)

    def close(self):
        self.tmux("kill-server")


def escape_case(ctx, pane, start, what):
    """The case that Escape in a running view ends with exit code 0 and
    leaves the terminal as it was."""
    def escape_ends():
        check(start, "no view")
        pane.keys("Escape")
        code = pane.exit_code()
        check(code == 0, f"exit code {code}, expected 0")
        pane.check_restored()
    ctx.case(f"{what} Escape ends with exit code 0 and restores the terminal", escape_ends)


def terminal_cases(ctx):
    frame_colours = {bytes(ctx.frames[0][i:i + 3]) for i in range(0, len(ctx.frames[0]), 3)} | {ctx.border}
    pane = TmuxRun(ctx, "term", mode="halfblocks")
    start = None
    try:
        def starts():
            nonlocal start
            start = pane.wait_picture()
            raw = pane.capture()
            check("\x1b[38;2;" in raw or ";38;2;" in raw, "no 24-bit foreground colours")
            check("48;2;" in raw, "no 24-bit background colours")
            check(pane.flag("alternate_on") == "1", "not on the alternate screen")
            check(pane.flag("cursor_flag") == "0", "the cursor is not hidden")
            # The picture and its border fill the 49 rows above the status
            # row, which is blank (capture-pane leaves it out).
            check(len(start) == 49 and all(len(row) == 160 for row in start), "the view does not fill the pane")
            check(all(bg is not None for row in start for _, _, bg in row), "rows above the status row left blank")
            status_row = parse_cells("\n".join(raw.split("\n")[49:]))
            check(all(ch == " " and bg is None for row in status_row for ch, _, bg in row),
                  "the picture reaches the status row")
            check({ch for row in start for ch, _, _ in row} <= {" ", HALF_BLOCK}, "characters other than half blocks")
        ctx.case("terminal halfblocks view starts: half blocks in 24-bit colour on the alternate screen", starts)

        def colours():
            check(start, "no view")
            shown = cell_colours(start)
            strange = shown - frame_colours
            check(not strange, f"colours that are not in the frame: {sorted(map(str, strange))[:5]}")
            check(len(shown) > 8, f"only {len(shown)} colours shown")
        ctx.case("terminal halfblocks view shows the frame's colours", colours)

        def idles():
            check(start, "no view")
            check_idle(pane.pid())
        ctx.case("terminal halfblocks view waits for a key without using the CPU", idles)

        def arrows():
            check(start, "no view")
            pane.bytes("1b", "4f", "44")  # ESC O D: Left
            turned = pane.wait_cells("a new view after Left", lambda rows: rows != start)
            check(any(ch == HALF_BLOCK for row in turned for ch, _, _ in row), "no picture after Left")
            pane.bytes("1b", "5b", "43")  # ESC [ C: Right
            pane.wait_cells("the first view again after Right", lambda rows: rows == start)
        ctx.case("terminal halfblocks arrow keys (ESC O and ESC [ forms) turn the view", arrows)

        def slow_link_arrows():
            check(start, "no view")
            # Left, its bytes 60 ms apart as a slow link brings them: an
            # arrow, not Escape (which would end pillars) and two letters.
            for byte in ("1b", "5b", "44"):
                pane.bytes(byte)
                time.sleep(0.06)
            turned = pane.wait_cells("a new view after Left", lambda rows: rows != start)
            check(pane.flag("alternate_on") == "1", "pillars ended: the arrow was taken for Escape")
            check(any(ch == HALF_BLOCK for row in turned for ch, _, _ in row), "no picture after Left")
            for byte in ("1b", "4f", "43"):
                pane.bytes(byte)
                time.sleep(0.06)
            pane.wait_cells("the first view again after Right", lambda rows: rows == start)
        ctx.case("terminal halfblocks arrow keys whose bytes come 60 ms apart turn the view", slow_link_arrows)

        def resize():
            check(start, "no view")
            pane.tmux("resize-window", "-t", "t", "-x", "100", "-y", "40")
            small = pane.wait_cells("a view redrawn for 100x40",
                                    lambda rows: len(rows) == 39 and all(len(r) == 100 for r in rows)
                                    and any(ch == HALF_BLOCK for r in rows for ch, _, _ in r))
            check(cell_colours(small) <= frame_colours, "colours that are not in the frame")
            pane.tmux("resize-window", "-t", "t", "-x", "160", "-y", "50")
            pane.wait_cells("the first view again at 160x50", lambda rows: rows == start)
        ctx.case("terminal halfblocks resize redraws the last frame to fit", resize)

        escape_case(ctx, pane, start, "terminal halfblocks")
    finally:
        pane.close()

    def ctrl_c():
        other = TmuxRun(ctx, "term-ctrl-c")
        try:
            other.wait_picture()
            other.keys("C-c")
            code = other.exit_code()
            check(code == 0, f"exit code {code}, expected 0")
            other.check_restored()
        finally:
            other.close()
    ctx.case("terminal Ctrl-C ends like Escape and restores the terminal", ctrl_c)

    def f12_saves():
        pictures = os.path.join(ctx.work, "terminal-pictures")
        os.makedirs(pictures)
        other = TmuxRun(ctx, "term-f12", XDG_PICTURES_DIR=pictures)
        try:
            first = other.wait_picture()
            # Everything pillars writes to the terminal from here on: a frame
            # the program drew for F12 would be written out again.
            log = os.path.join(ctx.work, "term-f12.log")
            other.tmux("pipe-pane", "-t", "t", "-o", f"cat >> '{log}'")
            time.sleep(0.3)
            other.bytes("1b", "5b", "32", "34", "7e")  # ESC [ 2 4 ~: F12
            wait_for("the first picture", lambda: (len(os.listdir(pictures)) == 1, "no picture"), 5)
            time.sleep(0.5)
            # Only the note on the status row, the cursor and colours kept.
            saved = f"Saved pillars-0001.png in {under_home(pictures)}"
            note = f"\x1b7\x1b[50;1H\x1b[0m\x1b[2K{saved}\x1b8"
            written = read_text(log) if os.path.exists(log) else ""
            check(written == note, f"pillars wrote {written[:200]!r} to the terminal after F12, not only the note")
            # The note on the last row as capture-pane has it; the picture as it was.
            plain = other.tmux("capture-pane", "-p", "-t", "t").stdout
            last = plain.rstrip("\n").split("\n")[-1]
            check(last.startswith(saved[:160]), f"the last line is {last!r}")
            shown = other.cells()
            check(len(shown) == 50 and shown[:-1] == first, "the picture changed after F12")
            check("".join(ch for ch, _, _ in shown[-1]).rstrip() == saved[:160] and
                  all(fg is None and bg is None for _, fg, bg in shown[-1]), "the note is not in plain colours")
            other.wait_cells("the note gone after two seconds", lambda rows: rows == first)
            other.bytes("1b", "4f", "44")  # Left
            turned = other.wait_cells("a new view after Left", lambda rows: rows != first)
            check(os.path.exists(log) and os.path.getsize(log) > 0, "the pane's output was not recorded")
            other.keys("F12")  # as tmux sends the key
            wait_for("the second picture", lambda: (len(os.listdir(pictures)) == 2, str(os.listdir(pictures))), 5)
            other.bytes("1b", "5b", "43")  # Right: back to the first view
            other.wait_cells("the first view again after Right", lambda rows: rows == first)
            check(turned != first, "Left did not turn")
            other.keys("Escape")
            code = other.exit_code()
            check(code == 0, f"exit code {code}, expected 0")
            names = sorted(os.listdir(pictures))
            check(names == ["pillars-0001.png", "pillars-0002.png"], f"pictures: {names}")
            check(read_png(os.path.join(pictures, names[0])) == ctx.frames[0], "pillars-0001.png is not frame 0")
            check(read_png(os.path.join(pictures, names[1])) == ctx.frames[1], "pillars-0002.png is not frame 1")
            other.check_restored()
            text = other.capture()
            for name in names:
                check(f"pillars: screenshot saved as {os.path.join(pictures, name)}" in text,
                      f"the terminal does not say where {name} went")
        finally:
            other.close()
    ctx.case("terminal F12 saves pillars-snap's frame and says where after the end", f12_saves)

    def sigterm():
        other = TmuxRun(ctx, "term-sigterm")
        try:
            other.wait_picture()
            os.kill(other.pid(), signal.SIGTERM)
            code = other.exit_code()
            check(code == 128 + signal.SIGTERM, f"exit code {code}, expected {128 + signal.SIGTERM} (SIGTERM)")
            other.check_restored()
        finally:
            other.close()
    ctx.case("terminal SIGTERM restores the terminal, then ends by the signal", sigterm)


# ---- The terminal given back whatever ends pillars ---------------------------

def terminal_end_cases(ctx):
    def reader_stops(what, args=(), **env):
        """pillars writing a walk or the sums to a FIFO whose reader stops
        after 150 bytes, as `pillars --record >(head -c 150 >/dev/null)`:
        the write fails, pillars goes on, and tells of it once the terminal
        is back; exit code 2."""
        fifo = os.path.join(ctx.work, what + ".fifo")
        os.mkfifo(fifo)
        reader = PROCESSES.start(["sh", "-c", 'head -c 150 < "$0" > /dev/null', fifo])
        pane = TmuxRun(ctx, what, args=[a.replace("FIFO", fifo) for a in args],
                       **{k: v.replace("FIFO", fifo) for k, v in env.items()})
        try:
            pane.wait_picture()
            for i in range(20):
                pane.bytes("1b", "4f", "44")  # Left
                time.sleep(0.05)
                pane.bytes("1b", "4f", "43")  # Right
                time.sleep(0.05)
            wait_for("the reader's end", lambda: (reader.poll() is not None, "head is still reading"), 10)
            pane.bytes("1b", "4f", "44")
            time.sleep(0.3)
            check(pane.flag("alternate_on") == "1", "pillars ended when the reader stopped")
            pane.keys("Escape")
            code = pane.exit_code()
            check(code == 2, f"exit code {code}, expected 2 (a file that could not be written)")
            pane.check_restored()
            return pane.capture()
        finally:
            pane.close()

    def record_to_stopped_reader():
        text = reader_stops("term-record-pipe", args=["--record", "FIFO"])
        check("Broken pipe: the walk from here on is not recorded" in text, f"the terminal shows {text[-300:]!r}")
    ctx.case("terminal --record to a pipe whose reader stops: told after the picture, exit code 2, terminal back",
             record_to_stopped_reader)

    def sums_to_stopped_reader():
        text = reader_stops("term-sums-pipe", PILLARS_SUMS="FIFO")
        check("Broken pipe: the frames' sums are not all written" in text, f"the terminal shows {text[-300:]!r}")
    ctx.case("terminal PILLARS_SUMS on a FIFO whose reader stops: told after the picture, exit code 2, terminal back",
             sums_to_stopped_reader)

    def f12_past_file_size_limit():
        pictures = os.path.join(ctx.work, "limited-pictures")
        os.makedirs(pictures)
        wrapper = os.path.join(ctx.work, "limited-pillars")
        with open(wrapper, "w") as f:
            f.write(f"#!/bin/sh\nulimit -c 0\nulimit -f 20\nexec {shlex.quote(ctx.pillars)} \"$@\"\n")
        os.chmod(wrapper, 0o755)
        pane = TmuxRun(ctx, "term-fsize", program=wrapper, XDG_PICTURES_DIR=pictures)
        try:
            pane.wait_picture()
            pane.bytes("1b", "5b", "32", "34", "7e")  # F12
            time.sleep(0.5)
            # pillars ignores SIGXFSZ: the write fails, the picture's
            # temporary goes, and the walk goes on.
            check(pane.flag("alternate_on") == "1", "pillars ended at F12")
            pane.keys("Escape")
            code = pane.exit_code()
            check(code == 0, f"exit code {code}, expected 0")
            pane.check_restored()
            text = pane.capture()
            check("pillars: cannot save the screenshot: " in text and "cannot write the picture: File too large" in text,
                  f"the terminal shows {text[-300:]!r}")
            check(os.listdir(pictures) == [], f"the pictures folder holds {os.listdir(pictures)}")
        finally:
            pane.close()
    ctx.case("terminal F12 under ulimit -f 20: no picture, no temporary, a line saying why; the walk goes on",
             f12_past_file_size_limit)

    def ending_signals_while_writing():
        # The walk or the sums are in place from the first frame on: the
        # output module's part is done, and the terminal's must still run.
        for sig, what, args, env in ((signal.SIGTERM, "--record", ["--record", "walk.txt"], {}),
                                     (signal.SIGINT, "--record", ["--record", "walk.txt"], {}),
                                     (signal.SIGHUP, "--record", ["--record", "walk.txt"], {}),
                                     (signal.SIGTERM, "PILLARS_SUMS", [], {"PILLARS_SUMS": "sums.txt"})):
            for name in ("walk.txt", "sums.txt"):
                if os.path.exists(os.path.join(ctx.data, name)):
                    os.remove(os.path.join(ctx.data, name))
            pane = TmuxRun(ctx, f"term-writing-{int(sig)}-{what}", args=args, **env)
            try:
                pane.wait_picture()
                pane.bytes("1b", "4f", "44")  # Left
                time.sleep(0.5)
                os.kill(pane.pid(), sig)
                code = pane.exit_code()
                check(code == 128 + sig, f"{sig.name} with {what}: exit code {code}, expected {128 + sig}")
                pane.check_restored()
                if what == "--record":
                    walk = read_text(os.path.join(ctx.data, "walk.txt"))
                    check_recording(walk, WALK_HEADER + "left\n", f"{sig.name}: the walk file")
                else:
                    check(len(sum_lines(os.path.join(ctx.data, "sums.txt"))) == 2, f"{sig.name}: not two sums")
                left = [n for n in os.listdir(ctx.data) if n.startswith(".pillars-")]
                check(not left, f"{sig.name}: left behind {left}")
            finally:
                pane.close()
    ctx.case("terminal SIGTERM, SIGINT, SIGHUP with --record or PILLARS_SUMS in place: the terminal back, the file "
             "kept, then the end by the signal", ending_signals_while_writing)

    def stop_and_continue():
        # A shell with job control, as people run pillars: kill -TSTP as
        # Ctrl-Z would, then fg.
        shell = os.path.join(ctx.work, "job-shell")
        with open(shell, "w") as f:
            f.write("#!/bin/sh\nPS1='job-shell$ ' exec bash --norc --noprofile -i\n")
        os.chmod(shell, 0o755)
        pane = TmuxRun(ctx, "term-stop", program=shell)
        try:
            bash = pane.pid()
            wait_for("the shell", lambda: ("job-shell$" in pane.capture(), "no prompt"), 10)
            pane.keys("-l", f"{shlex.quote(ctx.pillars)}; echo rc=$?")
            pane.keys("Enter")
            pane.wait_picture()
            with open(f"/proc/{bash}/task/{bash}/children") as f:
                pid = int(f.read().split()[0])
            os.kill(pid, signal.SIGTSTP)
            wait_for("the shell's prompt", lambda: ("job-shell$" in pane.capture().split("Stopped")[-1],
                                                    "no prompt after Stopped"), 5)
            check(pane.flag("alternate_on") == "0", "stopped: the alternate screen is still on")
            check(pane.flag("cursor_flag") == "1", "stopped: the cursor is still hidden")
            # (The list went on when pillars stopped; fg's status is pillars'.)
            pane.keys("-l", "fg; echo rc=$?")
            pane.keys("Enter")
            wait_for("the picture again", lambda: (pane.flag("alternate_on") == "1", "not on the alternate screen"), 5)
            start = pane.wait_picture()
            check(pane.flag("cursor_flag") == "0", "after fg: the cursor is not hidden")
            # Raw again: an arrow turns at once, without Enter.
            pane.bytes("1b", "4f", "44")
            pane.wait_cells("a new view after Left", lambda rows: rows != start)
            pane.keys("Escape")
            wait_for("the end", lambda: ("rc=0" in pane.capture(), "no rc=0 line"), 10)
            check(pane.flag("alternate_on") == "0", "the alternate screen is still on")
            check(pane.flag("cursor_flag") == "1", "the cursor is still hidden")
            pane.keys("-l", "echo-check")
            wait_for("echo", lambda: ("echo-check" in pane.capture(), "typed text does not show"), 5)
        finally:
            pane.close()
    ctx.case("terminal stopped (SIGTSTP) gives the terminal to the shell; fg takes it back, raw, the picture drawn "
             "anew", stop_and_continue)

    def f12_with_odd_user_dirs():
        for what, make in (("a FIFO", lambda path: os.mkfifo(path)),
                           ("a link to /dev/zero", lambda path: os.symlink("/dev/zero", path))):
            name = what.split()[-1].replace("/", "")
            home = os.path.join(ctx.work, "home-" + name)
            os.makedirs(home)
            # The cases' settings (no hint of the keys), and the odd file beside them.
            config = settings_home(ctx.work, "config-" + name, "hint = no\n")
            make(os.path.join(config, "user-dirs.dirs"))
            pane = TmuxRun(ctx, "term-user-dirs-" + name, HOME=home, XDG_CONFIG_HOME=config)
            try:
                first = pane.wait_picture()
                pane.bytes("1b", "5b", "32", "34", "7e")  # F12
                wait_for("the picture", lambda: (os.path.exists(os.path.join(home, "pillars-0001.png")),
                                                 "no picture in the home folder"), 5)
                pane.bytes("1b", "4f", "44")  # Left: the view goes on
                pane.wait_cells("a new view after Left", lambda rows: rows[:-1] != first[:-1])
                pane.keys("Escape")
                code = pane.exit_code()
                check(code == 0, f"{what}: exit code {code}, expected 0")
                pane.check_restored()
                text = pane.capture().replace("\n", "")
                said = f"pillars: {config}/user-dirs.dirs: not a regular file; its XDG_PICTURES_DIR is not used"
                check(said in text, f"{what}: the terminal does not say why: {text[-300:]!r}")
                check(f"pillars: screenshot saved as {home}/pillars-0001.png" in text, f"{what}: no saved line")
            finally:
                pane.close()
    ctx.case("terminal F12 with user-dirs.dirs a FIFO or a link to /dev/zero: saved in the home folder at once, "
             "a line says why", f12_with_odd_user_dirs)

    def other_signals():
        for sig in (signal.SIGXCPU, signal.SIGALRM, signal.SIGUSR1, signal.SIGQUIT):
            pane = TmuxRun(ctx, f"term-signal-{int(sig)}", program=None)
            try:
                pane.wait_picture()
                os.kill(pane.pid(), sig)
                code = pane.exit_code()
                check(code == 128 + sig, f"{sig.name}: exit code {code}, expected {128 + sig}")
                pane.check_restored()
            finally:
                pane.close()
    ctx.case("terminal SIGXCPU, SIGALRM, SIGUSR1, SIGQUIT: the terminal back, then the end by the signal",
             other_signals)


# The symbols in tmux: how far a region's mean colour may be from the
# frame's, in 8-bit units per channel, over an 8x6 grid of the picture.
# Measured at 80x24, 100x40, 160x50 and 200x60 cells for the four frames:
# in 24-bit colour 0.1 to 1.8 from the frame shown; in 256 colours 4.2 to
# 5.1; in 16 colours 4.7 at 200x60, 8.1 to 9.4 at 160x50, 12 to 15 at
# 100x40 (xterm's colours); the half-block view, which shows the nearest
# pixels rather than means, comes to 6 to 22.
SYMBOL_TOLERANCE = 4
SYMBOL_TOLERANCE_256 = 6
SYMBOL_TOLERANCE_16 = 11


def symbol_cases(ctx):
    pane = TmuxRun(ctx, "symbols")
    start = None
    try:
        def starts():
            nonlocal start
            start = pane.wait_picture()
            raw = pane.capture()
            check("38;2;" in raw and "48;2;" in raw, "no 24-bit colours (tmux passes them on)")
            check(pane.flag("alternate_on") == "1", "not on the alternate screen")
            check(pane.flag("cursor_flag") == "0", "the cursor is not hidden")
            check(len(start) == 49 and all(len(row) == 160 for row in start),
                  "the view does not fill the pane above the status row")
            glyphs = {ch for row in start for ch, _, _ in row}
            check(glyphs <= set(BLOCK_SHAPES), f"characters that are no block elements: {glyphs - set(BLOCK_SHAPES)}")
            check(len(glyphs - {" ", HALF_BLOCK}) > 2, f"only {sorted(glyphs)}: not block symbols")
        ctx.case("terminal symbols (tmux, detected): block elements in 24-bit colour on the alternate screen", starts)

        def colours():
            check(start, "no view")
            box = fit_cells(160, 49)
            deviation = region_deviation(start, ctx.frames[0], box)
            check(deviation <= SYMBOL_TOLERANCE,
                  f"a region's mean colour is {deviation:.1f} from the frame's (tolerance {SYMBOL_TOLERANCE})")
            left, top, width, height = box
            outside = [cell_mean(cell) for y, row in enumerate(start) for x, cell in enumerate(row)
                       if not (left <= x < left + width and top <= y < top + height)]
            check(outside and all(m == tuple(float(c) for c in ctx.border) for m in outside),
                  "the letterbox is not palette colour 0")
            print(f"      (measured: regions within {deviation:.1f} of the frame)", flush=True)
        ctx.case(f"terminal symbols match the frame (region means within {SYMBOL_TOLERANCE}), letterbox colour 0",
                 colours)

        def idles():
            check(start, "no view")
            check_idle(pane.pid())
        ctx.case("terminal symbols view waits for a key without using the CPU", idles)

        def arrows():
            check(start, "no view")
            box = fit_cells(160, 49)
            for keys, frame, what in ((("1b", "4f", "44"), 1, "Left (ESC O D)"), (("1b", "5b", "44"), 2, "Left (ESC [ D)"),
                                      (("1b", "5b", "41"), 3, "Up (ESC [ A)")):
                before = pane.cells()
                pane.bytes(*keys)
                after = pane.wait_cells(f"a new view after {what}", lambda rows: rows != before)
                deviation = region_deviation(after, ctx.frames[frame], box)
                check(deviation <= SYMBOL_TOLERANCE, f"after {what}: regions {deviation:.1f} from pillars-snap's frame")
        ctx.case("terminal symbols arrow keys give pillars-snap's frames", arrows)

        def resize():
            check(start, "no view")
            pane.tmux("resize-window", "-t", "t", "-x", "100", "-y", "40")
            small = pane.wait_cells("a view redrawn for 100x40",
                                    lambda rows: len(rows) == 39 and all(len(r) == 100 for r in rows))
            deviation = region_deviation(small, ctx.frames[3], fit_cells(100, 39))
            check(deviation <= SYMBOL_TOLERANCE, f"at 100x40: regions {deviation:.1f} from the frame")
        ctx.case("terminal symbols resize redraws the last frame to fit", resize)

        escape_case(ctx, pane, start, "terminal symbols")
    finally:
        pane.close()


def fewer_colour_cases(ctx):
    """The symbols in 256 and 16 colours, as PILLARS_TERMINAL asks, at
    160x50 in tmux: only their own colour sequences, the frames' colours
    kept over regions, the arrow keys' frames."""
    for depth, sequences, others, tolerance in (("256", ("38;5;", "48;5;"), ("38;2;", "48;2;"), SYMBOL_TOLERANCE_256),
                                               ("16", (), ("38;2;", "48;2;", "38;5;", "48;5;"), SYMBOL_TOLERANCE_16)):
        pane = TmuxRun(ctx, f"symbols-{depth}", mode=f"symbols:{depth}")
        try:
            start = None

            def starts():
                nonlocal start
                start = pane.wait_picture()
                raw = pane.capture()
                for sequence in sequences:
                    check(sequence in raw, f"no {sequence!r} colours")
                for sequence in others:
                    check(sequence not in raw, f"{sequence!r} colours in {depth} colours")
                glyphs = {ch for row in start for ch, _, _ in row}
                check(glyphs <= set(BLOCK_SHAPES), f"characters that are no block elements: {glyphs - set(BLOCK_SHAPES)}")
            ctx.case(f"terminal symbols:{depth}: block elements in {depth} colours only", starts)

            def colours():
                check(start, "no view")
                deviation = region_deviation(start, ctx.frames[0], fit_cells(160, 49))
                check(deviation <= tolerance,
                      f"a region's mean colour is {deviation:.1f} from the frame's (tolerance {tolerance})")
                print(f"      (measured: regions within {deviation:.1f} of the frame)", flush=True)
            ctx.case(f"terminal symbols:{depth} match the frame (region means within {tolerance})", colours)

            def arrows():
                check(start, "no view")
                for frame, what in ((1, "Left"), (2, "the second Left")):
                    before = pane.cells()
                    pane.bytes("1b", "5b", "44")
                    after = pane.wait_cells(f"a new view after {what}", lambda rows: rows != before)
                    deviation = region_deviation(after, ctx.frames[frame], fit_cells(160, 49))
                    check(deviation <= tolerance, f"after {what}: regions {deviation:.1f} from pillars-snap's frame")
            ctx.case(f"terminal symbols:{depth} arrow keys give pillars-snap's frames", arrows)
        finally:
            pane.close()


# ---- The modes, in a pseudo-terminal that answers as a terminal would -----

class PtyRun:
    """pillars on a pseudo-terminal of the given size (cells and pixels),
    with standard error apart. answer: what the terminal says to the queries
    (sent once the device attributes are asked for)."""

    def __init__(self, ctx, env, answer=b"", size=(100, 40, 800, 640)):
        import pty
        import termios
        import fcntl
        import struct
        self.master, slave = pty.openpty()
        cols, rows, xpixel, ypixel = size
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, xpixel, ypixel))
        full = clean_env(LANG="C.UTF-8")
        for name in ("PILLARS_TERMINAL", "TERM_PROGRAM", "KITTY_WINDOW_ID", "COLORTERM", "STY", "VTE_VERSION"):
            full.pop(name, None)
        full.update(env)
        self.proc = PROCESSES.start([ctx.pillars], cwd=ctx.data, env=full, stdin=slave, stdout=slave,
                                    stderr=subprocess.PIPE, start_new_session=True)
        os.close(slave)
        self.answer = answer
        self.output = b""

    def read_for(self, seconds, until=None):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                try:
                    chunk = os.read(self.master, 1 << 16)
                except OSError:
                    return
                if not chunk:
                    return
                self.output += chunk
                if self.answer and b"\x1b[c" in self.output:
                    os.write(self.master, self.answer)
                    self.answer = b""
            if until is not None and until(self.output):
                return

    def finish(self):
        """Escape, then the exit code and standard error."""
        os.write(self.master, b"\x1b")
        deadline = time.monotonic() + 10
        while self.proc.poll() is None and time.monotonic() < deadline:
            self.read_for(0.1)
        self.read_for(0.2)
        os.close(self.master)
        try:
            code = self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            raise Failure("pillars did not end after Escape")
        return code, self.proc.stderr.read().decode(errors="replace")


MODE_SIGNS = {
    "sixel": b"\x1bP0;1;0q\"1;1;",
    "kitty": b"\x1b_Ga=T,f=24,o=z,",
    "iterm": b"\x1b]1337;File=inline=1;",
}


def shown_mode(output):
    """The mode the output draws in."""
    for mode, sign in MODE_SIGNS.items():
        if sign in output:
            return mode
    glyphs = set(re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", output.decode(errors="replace")))
    if glyphs & (set(BLOCK_SHAPES) - {" ", HALF_BLOCK}):
        return "symbols"
    if HALF_BLOCK in glyphs:
        return "halfblocks"
    return "nothing"


def mode_cases(ctx):
    def picks(env, answer, expected, warning=False, queries=None):
        def body():
            run_ = PtyRun(ctx, env, answer)
            run_.read_for(10, lambda out: shown_mode(out) != "nothing")
            run_.read_for(0.5)  # the rest of the frame
            code, err = run_.finish()
            mode = shown_mode(run_.output)
            check(mode == expected, f"drawn as {mode}, expected {expected}")
            check(code == 0, f"exit code {code}, expected 0")
            if warning:
                check(err.count("\n") == 1 and err.startswith("pillars: ") and "PILLARS_TERMINAL" in err,
                      f"standard error is not one line about PILLARS_TERMINAL: {err!r}")
            else:
                check(err == "", f"standard error: {err!r}")
            if queries is not None:
                asked = b"\x1b[c" in run_.output
                check(asked == queries, "the terminal was asked" if asked else "the terminal was not asked")
        return body

    da1_sixel = b"\x1b[?63;1;2;4;6;9;15;22c"
    da1_plain = b"\x1b[?62;22c"
    kitty_ok = b"\x1b_Gi=31;OK\x1b\\"
    cases = [
        ("PILLARS_TERMINAL=sixel draws sixels", {"TERM": "xterm-256color", "PILLARS_TERMINAL": "sixel"}, b"", "sixel"),
        ("PILLARS_TERMINAL=kitty draws kitty images", {"TERM": "xterm-256color", "PILLARS_TERMINAL": "kitty"}, b"",
         "kitty"),
        ("PILLARS_TERMINAL=iterm draws iTerm2 images", {"TERM": "xterm-256color", "PILLARS_TERMINAL": "iterm"}, b"",
         "iterm"),
        ("PILLARS_TERMINAL=symbols draws block symbols without asking the terminal",
         {"TERM": "xterm-256color", "PILLARS_TERMINAL": "symbols"}, da1_sixel, "symbols", False, False),
        ("PILLARS_TERMINAL=halfblocks draws half blocks without asking the terminal",
         {"TERM": "xterm-256color", "PILLARS_TERMINAL": "halfblocks"}, da1_sixel, "halfblocks", False, False),
        ("a terminal that lists sixels (DA1 attribute 4) gets sixels", {"TERM": "xterm"}, da1_sixel, "sixel", False, True),
        ("a terminal without sixels gets symbols", {"TERM": "xterm-256color"}, da1_plain, "symbols", False, True),
        ("a terminal that answers nothing gets symbols", {"TERM": "xterm-256color"}, b"", "symbols", False, True),
        ("kitty (TERM=xterm-kitty) that acknowledges the graphics query gets kitty images", {"TERM": "xterm-kitty"},
         kitty_ok + da1_plain, "kitty"),
        ("TERM=xterm-kitty without the graphics answer (say, through a relay) gets symbols", {"TERM": "xterm-kitty"},
         da1_plain, "symbols"),
        ("iTerm2 (TERM_PROGRAM=iTerm.app) gets its inline images",
         {"TERM": "xterm-256color", "TERM_PROGRAM": "iTerm.app"}, da1_plain, "iterm"),
        ("an unknown PILLARS_TERMINAL gives one line on standard error, then detection (sixel here)",
         {"TERM": "xterm", "PILLARS_TERMINAL": "pixels"}, da1_sixel, "sixel", True, True),
        ("an unknown PILLARS_TERMINAL gives one line on standard error, then detection (symbols here)",
         {"TERM": "xterm-256color", "PILLARS_TERMINAL": "SIXEL"}, da1_plain, "symbols", True, True),
    ]
    for name, env, answer, expected, *rest in cases:
        ctx.case("terminal mode: " + name, picks(env, answer, expected, *rest))


# ---- Sixels in xterm --------------------------------------------------------

XTERM_SCRIPT = """#!/bin/sh
# Runs pillars in xterm without the X display (so that it draws in the
# terminal), records its process id and exit code, then keeps the window.
cd "$1" || exit 1
unset DISPLAY
sh -c 'echo $$ > "$0.pid"; exec "$1"' "$3" "$2"
echo $? > "$3.rc.part" && mv "$3.rc.part" "$3.rc"
exec sleep 600
"""

# The same with the X display kept, as on a desktop: --terminal chooses the
# terminal view there.
XTERM_DESKTOP_SCRIPT = """#!/bin/sh
cd "$1" || exit 1
sh -c 'echo $$ > "$0.pid"; exec "$1" --terminal' "$3" "$2"
echo $? > "$3.rc.part" && mv "$3.rc.part" "$3.rc"
exec sleep 600
"""


def to_percent(pixels):
    """RGB bytes as sixel colours carry them: each channel in percent."""
    table = bytes((v * 100 + 127) // 255 for v in range(256))
    return pixels.translate(table)


def find_frame(shot, frame, scale):
    """Where the frame (RGB bytes, 640x480) shows at the given integer scale
    in a screenshot (width, height, RGB), compared in sixel precision:
    (x, y) or None."""
    width, height, pixels = shot
    shown = to_percent(pixels)
    wanted = to_percent(frame)
    # A row of the frame with many colours, as the scaled picture shows it.
    y0 = max(range(0, HEIGHT, 8), key=lambda y: len({wanted[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3]
                                                     for x in range(WIDTH)}))
    row = wanted[y0 * WIDTH * 3:(y0 + 1) * WIDTH * 3]
    if scale > 1:
        row = b"".join(row[x * 3:x * 3 + 3] * scale for x in range(WIDTH))
    for y in range(height):
        line = shown[y * width * 3:(y + 1) * width * 3]
        at = line.find(row)
        while at >= 0 and at % 3:
            at = line.find(row, at + 1)
        if at >= 0:
            return at // 3, y - y0 * scale
    return None


def compare_placed(shot, frame, origin, scale):
    """Every pixel of the scaled frame at origin against the screenshot:
    (pixels differing in sixel precision, largest 8-bit difference, the
    first difference)."""
    width, height, pixels = shot
    ox, oy = origin
    check(ox >= 0 and oy >= 0 and ox + WIDTH * scale <= width and oy + HEIGHT * scale <= height,
          f"the picture at {origin} does not fit the {width}x{height} window")
    pct = bytes((v * 100 + 127) // 255 for v in range(256))
    wrong, largest, first = 0, 0, None
    for y in range(HEIGHT * scale):
        src = frame[(y // scale) * WIDTH * 3:(y // scale + 1) * WIDTH * 3]
        if scale > 1:
            src = b"".join(src[x * 3:x * 3 + 3] * scale for x in range(WIDTH))
        at = ((oy + y) * width + ox) * 3
        got = pixels[at:at + WIDTH * scale * 3]
        if got == src:
            continue
        for i in range(0, len(src)):
            if got[i] != src[i]:
                largest = max(largest, abs(got[i] - src[i]))
                if pct[got[i]] != pct[src[i]]:
                    wrong += 1
                    if first is None:
                        first = f"pixel ({(i // 3) // scale}, {y // scale}): {got[i // 3 * 3:i // 3 * 3 + 3].hex()}" \
                                f" for {src[i // 3 * 3:i // 3 * 3 + 3].hex()}"
    return wrong, largest, first


class XtermRun:
    """pillars in xterm with 256 sixel colour registers, on an X display."""

    def __init__(self, ctx, display, name, geometry, font_size=8, env=None, plain=False, script_text=XTERM_SCRIPT):
        """plain: xterm's own font and largest sixel image, as a person
        starting `xterm -ti vt340` gets them."""
        self.state = os.path.join(ctx.work, name)
        script = os.path.join(ctx.work, name + ".sh")
        with open(script, "w") as f:
            f.write(script_text)
        os.chmod(script, 0o755)
        self.env = dict(display.env)
        self.env.pop("PILLARS_TERMINAL", None)
        self.env.update(env or {})
        look = [] if plain else ["-xrm", "XTerm*maxGraphicSize: 4096x4096", "-fa", "DejaVu Sans Mono",
                                 "-fs", str(font_size)]
        self.proc = PROCESSES.start(
            ["xterm", "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", *look, "-geometry", geometry,
             "-e", script, ctx.data, ctx.pillars, self.state],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        found = run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(self.proc.pid)],
                    capture_output=True, text=True, env=self.env, timeout=20)
        check(found.returncode == 0 and found.stdout.split(), "no xterm window appeared")
        self.wid = found.stdout.split()[-1]
        # xterm takes no synthetic key events: the keys go to the focused window.
        run(["xdotool", "windowfocus", "--sync", self.wid], env=self.env, timeout=10)

    def keys(self, *names):
        run(["xdotool", "key", "--delay", "80", *names], env=self.env, check=True)

    def wait_frame(self, what, frame, scale, timeout=15):
        """Waits until the window shows the frame at the scale; returns where."""
        def probe():
            shot = window_pixels(self.wid, self.env)
            if shot is None:
                return False, "the window cannot be read"
            origin = find_frame(shot, frame, scale)
            if origin is None:
                return False, "the frame is not in the window"
            wrong, largest, first = compare_placed(shot, frame, origin, scale)
            if wrong:
                return False, f"{wrong} pixels differ beyond sixel precision (first: {first})"
            return True, (origin, largest, shot)
        return wait_for(what, probe, timeout, step=0.3)

    def exit_code(self, timeout=10):
        path = self.state + ".rc"
        wait_for("the end", lambda: (os.path.exists(path), "pillars did not end"), timeout)
        with open(path) as f:
            return int(f.read().strip())

    def pid(self):
        wait_for("the process id", lambda: (os.path.exists(self.state + ".pid"), "no process id"), 10)
        with open(self.state + ".pid") as f:
            return int(f.read().strip())


def sixel_cases(ctx):
    display = Xvfb(1600, 1200)
    try:
        term = None
        where = None

        def shows_frame():
            nonlocal term, where
            term = XtermRun(ctx, display, "xterm", "110x44")
            origin, largest, shot = term.wait_frame("the first frame in sixels", ctx.frames[0], 1)
            width, height, _ = shot
            # Centred: the margins differ by the window's border and a cell at most.
            check(abs((width - WIDTH - origin[0]) - origin[0]) <= 20, f"the picture at x {origin[0]} is not centred")
            check(abs((height - HEIGHT - origin[1]) - origin[1]) <= 40, f"the picture at y {origin[1]} is not centred")
            where = origin
            print(f"      (measured: picture at {origin} in the {width}x{height} window, "
                  f"largest 8-bit difference {largest})", flush=True)
        ctx.case("sixel in xterm (detected): the first frame at 1:1, every pixel within sixel precision", shows_frame)

        def arrows():
            check(term, "no xterm")
            for key, frame in (("Left", 1), ("KP_Left", 2), ("Up", 3)):
                term.keys(key)
                origin, _, _ = term.wait_frame(f"after {key}", ctx.frames[frame], 1)
                check(origin == where, f"the picture moved from {where} to {origin}")
        ctx.case("sixel in xterm: cursor and keypad arrows give pillars-snap's frames, pixel for pixel", arrows)

        def escape_ends():
            check(term, "no xterm")
            term.keys("Escape")
            code = term.exit_code()
            check(code == 0, f"exit code {code}, expected 0")
        ctx.case("sixel in xterm: Escape ends with exit code 0", escape_ends)

        def scaled():
            big = XtermRun(ctx, display, "xterm-big", "190x72", env={"PILLARS_TERMINAL": "sixel"})
            big.wait_frame("the first frame at 2:1", ctx.frames[0], 2)
            big.keys("Left")
            big.wait_frame("after Left at 2:1", ctx.frames[1], 2)
            big.keys("Escape")
            code = big.exit_code()
            check(code == 0, f"exit code {code}, expected 0")
        ctx.case("sixel in a large xterm (PILLARS_TERMINAL=sixel): the frame at 2:1, each pixel a 2x2 block", scaled)

        def grows():
            # An 80x24 xterm is smaller than the frame: its middle is shown.
            # Made larger, the terminal's largest sixel image grows with it,
            # and the whole frame is shown.
            small = XtermRun(ctx, display, "xterm-grows", "80x24", plain=True)

            def middle_shown():
                shot = window_pixels(small.wid, small.env)
                if shot is None:
                    return False, "the window cannot be read"
                width, height, pixels = shot
                shown = to_percent(pixels)
                wanted = to_percent(ctx.frames[0])
                # The middle 400 pixels of the frame's middle row.
                y = HEIGHT // 2
                row = wanted[(y * WIDTH + 120) * 3:(y * WIDTH + 520) * 3]
                whole = find_frame(shot, ctx.frames[0], 1)
                for line in range(height):
                    at = shown.find(row, line * width * 3, (line + 1) * width * 3)
                    if at >= 0 and at % 3 == 0:
                        return True, whole
                return False, "the middle of the frame is not in the window"
            whole = wait_for("the middle of the frame in 80x24", middle_shown, 15, step=0.3)
            check(whole is None, "the whole frame shows in 80x24 cells of xterm's own font")
            run(["xdotool", "windowsize", small.wid, "1284", "980"], env=small.env, check=True)

            def whole_frame():
                shot = window_pixels(small.wid, small.env)
                if shot is None:
                    return False, "the window cannot be read"
                if shot[0] < 1284 or shot[1] < 980:
                    return False, f"the window is {shot[0]}x{shot[1]}"
                for scale in (2, 1):
                    origin = find_frame(shot, ctx.frames[0], scale)
                    if origin is not None and origin[0] >= 0 and origin[1] >= 0 and \
                            origin[0] + WIDTH * scale <= shot[0] and origin[1] + HEIGHT * scale <= shot[1]:
                        wrong, _, first = compare_placed(shot, ctx.frames[0], origin, scale)
                        if not wrong:
                            return True, (origin, scale)
                        return False, f"{wrong} pixels differ beyond sixel precision (first: {first})"
                return False, "the whole frame is not in the window"
            origin, scale = wait_for("the whole frame after the resize", whole_frame, 15, step=0.3)
            print(f"      (measured: the frame at {scale}:1 at {origin} after the resize to 1284x980)", flush=True)
            small.keys("Escape")
            code = small.exit_code()
            check(code == 0, f"exit code {code}, expected 0")
        ctx.case("sixel in an 80x24 xterm made 1284x980: the whole frame, the largest sixel image asked again", grows)
    finally:
        display.close()


# ---- Walks: recorded, played; the window's map pane --------------------------

# A recorded walk's first lines; then the line that names its level (the
# built-in one's is added to WALK_HEADER when the tests start).
WALK_INTRO = ("# A walk through pillars, one key per line (*N: N times).\n"
              "# Replay it: pillars-snap --keys-file FILE\n")
WALK_HEADER = WALK_INTRO


def walk_level_line(name, text):
    """The line of a walk file that names the level it was walked in."""
    return f"# level {name} sha256 {hashlib.sha256(text).hexdigest()}\n"


def read_text(path):
    with open(path, encoding="latin-1") as f:
        return f.read()


def snap_sums(ctx, walk, name):
    """pillars-snap's sums for a walk file, as text."""
    sums = os.path.join(ctx.work, name + ".snap-sums")
    result = run([ctx.snap, "--keys-file", walk, "--sums", sums], cwd=ctx.data, capture_output=True,
                 stdin=subprocess.DEVNULL)
    check(result.returncode == 0, f"pillars-snap --keys-file failed: {result.stderr.decode(errors='replace')}")
    return read_text(sums)


def saved_pictures(folder):
    """The pictures and clips saved in folder: not the hidden file a clip is
    written into while it records."""
    return sorted(n for n in os.listdir(folder) if not n.startswith(".pillars-temp-"))


def recording_into(folder):
    """Whether a clip is being written into a hidden file in folder."""
    return any(n.startswith(".pillars-temp-") for n in os.listdir(folder))


def snap_clip(ctx, walk, name):
    """pillars-snap --gif's clip of a walk file: its path."""
    clip = os.path.join(ctx.work, name + ".snap.gif")
    result = run([ctx.snap, "--keys-file", walk, "--gif", clip], cwd=ctx.data, capture_output=True,
                 stdin=subprocess.DEVNULL)
    check(result.returncode == 0, f"pillars-snap --gif failed: {result.stderr.decode(errors='replace')}")
    return clip


DEFAULT_PACE = 1 / 15  # a key with no time of its own


def walk_presses(text):
    """A walk file read as docs/walks.md says: its comment lines, its
    presses as (token, seconds from the first frame), and when it ends (a
    wait after its last key, else a fifteenth of a second on)."""
    comments, presses = [], []
    clock, wait = 0.0, None
    for line in text.splitlines():
        if line.startswith("#"):
            comments.append(line)
        for token in line.split("#")[0].split():
            if token.startswith("wait:"):
                wait = (wait or 0) + float(token[5:])
                continue
            name, pace, group, count = token, None, 1, 1
            at = name.rfind("@")
            if at > 0:
                name, written = name[:at], name[at + 1:]
                if "/" in written:
                    written, g = written.split("/")
                    group = int(g)
                pace = float(written)
            star = name.rfind("*")
            if star > 0:
                name, count = name[:star], int(name[star + 1:])
            for i in range(count):
                if i == 0 and wait is not None:
                    clock += wait
                elif pace is None:
                    clock += DEFAULT_PACE
                elif i % group == 0:
                    clock += pace
                presses.append((name, clock))
            if count:
                wait = None
    return comments, presses, clock + (DEFAULT_PACE if wait is None else wait)


def check_recording(text, untimed, what):
    """A recorded walk: the comment lines and presses of untimed (a walk
    file without times), every line of keys with its time."""
    got, want = walk_presses(text), walk_presses(untimed)
    check(got[0] == want[0], f"{what}: the comment lines of {text!r}")
    check([k for k, _ in got[1]] == [k for k, _ in want[1]], f"{what}: the presses of {text!r}")
    for line in text.splitlines():
        if line and not line.startswith("#"):
            check("wait:" in line or "@" in line, f"{what}: a line without a time in {text!r}")


def check_clip_of_walk(ctx, clip, walk, name):
    """An F11 clip of a recorded walk: pillars-snap --gif's frames of the
    walk, each held as long as the walk says it was on screen, give or take
    a tenth of a second (the clip's first frame from F11 on, its last until
    F11 again: those two as long as they were recorded at most). The two
    clips' delays, in hundredths."""
    shown, snapped = clip_frames(clip), clip_frames(snap_clip(ctx, walk, name))
    check([f for f, _ in shown] == [f for f, _ in snapped],
          f"{name}: the clip's {len(shown)} frames are not pillars-snap's {len(snapped)} of the walk")
    ours, theirs = [d for _, d in shown], [d for _, d in snapped]
    for i, (a, b) in enumerate(zip(ours, theirs)):
        inner = 0 < i < len(ours) - 1
        check(abs(a - b) <= 10 if inner else a <= b + 10,
              f"{name}: frame {i} held {a / 100} s, recorded {b / 100} s (the clip {ours}, the walk {theirs})")
    return ours, theirs


def delays_between(presses):
    """The time from each press to the next, in seconds."""
    return [b - a for (_, a), (_, b) in zip(presses, presses[1:])]


def clip_frames(path):
    """A clip's frames as a player shows them: (RGB bytes, delay in
    hundredths), decoded by ImageMagick."""
    ident = run(["identify", "-format", "%T\n", path], capture_output=True, text=True)
    check(ident.returncode == 0, f"identify {path}: {ident.stderr}")
    delays = [int(d) for d in ident.stdout.split()]
    out = run(["/usr/bin/convert", path, "-coalesce", "ppm:-"], capture_output=True)
    check(out.returncode == 0, f"convert {path}: {out.stderr.decode(errors='replace')}")
    frames, at = [], 0
    while at < len(out.stdout):
        _, _, pixels, at = ppm_at(out.stdout, at)
        frames.append(pixels)
    check(len(frames) == len(delays), f"{path}: {len(frames)} frames, {len(delays)} delays")
    return list(zip(frames, delays))


def sum_lines(path):
    return read_text(path).splitlines() if os.path.exists(path) else []


def check_same_sums(shown, snapped, what):
    shown_lines, snap_lines = shown.splitlines(), snapped.splitlines()
    check(len(shown_lines) == len(snap_lines),
          f"{what}: {len(shown_lines)} frames shown, pillars-snap draws {len(snap_lines)}")
    for a, b in zip(shown_lines, snap_lines):
        check(a == b, f"{what}: frame shown \"{a}\", pillars-snap's \"{b}\"")


def wait_for_sums(path, count, timeout):
    wait_for(f"{count} frames", lambda: (len(sum_lines(path)) >= count, f"{len(sum_lines(path))} frames"), timeout,
             step=0.05)


def window_title(wid, env):
    return run(["xdotool", "getwindowname", wid], capture_output=True, text=True, env=env).stdout.strip()


def crop(pixels, width, x, y, w, h):
    return b"".join(pixels[((y + row) * width + x) * 3:((y + row) * width + x + w) * 3] for row in range(h))


def wait_for_panes(what, wid, env, frame, map_picture, size, timeout=8):
    """Waits until the window has the size and shows frame at 1x on the
    left and, when map_picture is given, that 640x480 map right of it."""
    def probe():
        shot = window_pixels(wid, env)
        if shot is None:
            return False, "the window cannot be read"
        width, height, pixels = shot
        if (width, height) != size:
            return False, f"the window is {width}x{height}, not {size[0]}x{size[1]}"
        if crop(pixels, width, 0, 0, WIDTH, HEIGHT) != frame:
            return False, "the picture is not the frame: " + first_difference(crop(pixels, width, 0, 0, WIDTH, HEIGHT),
                                                                              frame, WIDTH)
        if map_picture is not None:
            pane = crop(pixels, width, WIDTH, 0, WIDTH, HEIGHT)
            if pane != map_picture:
                return False, "the pane is not pillars-snap's map: " + first_difference(pane, map_picture, WIDTH)
        return True, ""
    wait_for(what, probe, timeout)


BAD_WALKS = [
    ("up\nupp\n", 'line 2: unknown key token "upp"'),
    ("# to the pillars\nright*\n", 'line 2: bad repeat count in key token "right*"'),
    ("\n\n  left code:300 up\n", 'line 3: unknown key token "code:300"'),
]


def walk_window_cases(ctx):
    # Room beside the picture for a whole second one.
    display = Xvfb(2000, 1000)
    try:
        def records():
            walk = os.path.join(ctx.work, "window-walk.txt")
            sums = os.path.join(ctx.work, "window-record.sums")
            pictures = os.path.join(ctx.work, "window-record-pictures")
            os.makedirs(pictures)
            win = WindowRun(ctx.pillars, ctx.data, ctx.work, "window-record", display.env, args=["--record", walk],
                            PILLARS_SUMS=sums, XDG_PICTURES_DIR=pictures)
            wait_for_window_view("the first frame", win.wid, display.env, ctx.frames[0], ctx.border, 1)
            # The front end's own keys in between: F2 twice, F12, Alt+Enter twice.
            # W is an arrow: the program, and so the file, sees the arrow.
            win.keys("Left", "F2", "Up", "Up", "F12", "KP_Right", "b", "alt+Return", "alt+Return", "F2", "w", "Down")
            wait_for_sums(sums, 8, 10)
            check_recording(read_text(walk), WALK_HEADER + "left\nup*2\nright\nb\nup\ndown\n", "while walking")
            win.keys("Escape")
            code = win.wait_exit()
            check(code == 0, f"exit code {code}, expected 0")
            check_recording(read_text(walk), WALK_HEADER + "left\nup*2\nright\nb\nup\ndown\nesc\n", "the walk file")
            check(len(os.listdir(pictures)) == 1, f"pictures: {os.listdir(pictures)}")
            check_same_sums(read_text(sums), snap_sums(ctx, walk, "window-record"), "recorded in the window")
        ctx.case("window --record: the walk file, F12, F2 and Alt+Enter left out, W as the arrow; pillars-snap --keys-file gives "
                 "the frames shown, sum for sum", records)

        def plays():
            walk = os.path.join(ctx.work, "window-play.txt")
            with open(walk, "w") as f:
                f.write("# played\nup*20\nright*10\nesc\n")
            sums = os.path.join(ctx.work, "window-play.sums")
            recorded = os.path.join(ctx.work, "window-play-recorded.txt")
            started = time.monotonic()
            win = WindowRun(ctx.pillars, ctx.data, ctx.work, "window-play", display.env,
                            args=["--play", walk, "--record", recorded], PILLARS_SUMS=sums)
            title = window_title(win.wid, display.env)
            check("playing" in title, f"the title while playing is {title!r}")
            # 30 keys at 15 a second; the walk's Escape is left to the keyboard.
            wait_for_sums(sums, 31, 15)
            took = time.monotonic() - started
            check(1.9 <= took <= 10, f"30 keys at 15 a second took {took:.2f} s")
            time.sleep(0.3)
            check(len(sum_lines(sums)) == 31, f"{len(sum_lines(sums))} frames: the walk's Escape was played")
            wait_for("the title", lambda: (window_title(win.wid, display.env) == "pillars",
                                           window_title(win.wid, display.env)), 5)
            check_idle(win.proc.pid)
            win.keys("Left")
            wait_for_sums(sums, 32, 10)
            win.keys("Escape")
            code = win.wait_exit()
            check(code == 0, f"exit code {code}, expected 0")
            check_recording(read_text(recorded), WALK_HEADER + "up*20\nright*10\nleft\nesc\n", "recorded while playing")
            # As played: a fifteenth of a second a key.
            played = walk_presses(read_text(recorded))[1][:30]
            paces = delays_between(played)
            check(all(abs(d - DEFAULT_PACE) < 0.1 for d in paces), f"recorded while playing, the paces {paces}")
            shown = read_text(sums)
            check_same_sums(shown, snap_sums(ctx, recorded, "window-play-recorded"), "played, then the keyboard")
            check_same_sums("\n".join(shown.splitlines()[:31]) + "\n", snap_sums(ctx, walk, "window-play"),
                            "the walk played")
            print(f"      (measured: 30 keys played in {took:.2f} s)", flush=True)
        ctx.case("window --play: the walk at 15 keys a second, pillars-snap's frames, then the keyboard takes over "
                 "(idle, the walk's Escape left to it)", plays)

        def takes_over():
            walk = os.path.join(ctx.work, "window-slow.txt")
            with open(walk, "w") as f:
                f.write("up*200\n")
            sums = os.path.join(ctx.work, "window-slow.sums")
            recorded = os.path.join(ctx.work, "window-slow-recorded.txt")
            win = WindowRun(ctx.pillars, ctx.data, ctx.work, "window-slow", display.env,
                            args=["--play", walk, "--rate", "0.5", "--record", recorded], PILLARS_SUMS=sums)
            # Waiting the two seconds for the walk's next key uses no CPU either.
            wait_for_sums(sums, 2, 10)
            check_idle(win.proc.pid)
            win.keys("Left", "F2")
            wait_for("the map pane", lambda: (win.size() == (1280, 480), f"the window is {win.size()}"), 5)
            played = len(sum_lines(sums))
            time.sleep(2.5)
            check(len(sum_lines(sums)) == played, "the walk went on after Left")
            win.keys("Escape")
            code = win.wait_exit()
            check(code == 0, f"exit code {code}, expected 0")
            text = read_text(recorded)
            keys = [k for k, _ in walk_presses(text)[1]]
            check(keys[-2:] == ["left", "esc"] and set(keys[:-2]) == {"up"}, f"recorded: {text!r}")
            check_recording(text, WALK_HEADER + " ".join(keys) + "\n", "recorded")
            check_same_sums(read_text(sums), snap_sums(ctx, recorded, "window-slow-recorded"), "taken over")
        ctx.case("window --play --rate 0.5: no CPU between keys; Left takes over (the rest is not played), "
                 "F2 works meanwhile, Escape ends", takes_over)

        def bad_walks():
            for i, (text, message) in enumerate(BAD_WALKS):
                walk = os.path.join(ctx.work, f"bad-walk-{i}.txt")
                with open(walk, "w") as f:
                    f.write(text)
                sums = os.path.join(ctx.work, f"bad-walk-{i}.sums")
                env = dict(display.env, PILLARS_SUMS=sums)
                started = time.monotonic()
                result = run([ctx.pillars, "--play", walk], cwd=ctx.data, env=env, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=10)
                err = result.stderr.decode(errors="replace")
                check(result.returncode == 2, f"{text!r}: exit code {result.returncode}, expected 2")
                check(err == f"pillars: {walk}: {message}\n", f"{text!r}: standard error {err!r}")
                check(result.stdout == b"" and not os.path.exists(sums), f"{text!r}: the program started")
                check(time.monotonic() - started < 5, f"{text!r}: it took {time.monotonic() - started:.1f} s")
        ctx.case("window --play with bad walk files: exit code 2, the line and token on standard error, "
                 "nothing started", bad_walks)

        def map_pane():
            snapped = os.path.join(ctx.work, "pane-snap")
            result = run([ctx.snap, "--keys", "left left up", "--png", snapped, "--map", snapped], cwd=ctx.data,
                         capture_output=True, stdin=subprocess.DEVNULL)
            check(result.returncode == 0, "pillars-snap --map failed: " + result.stderr.decode(errors="replace"))
            maps = [read_png(os.path.join(snapped, f"map-{n:04d}.png")) for n in range(3)]
            win = WindowRun(ctx.pillars, ctx.data, ctx.work, "window-pane", display.env)
            wait_for_panes("the first frame", win.wid, display.env, ctx.frames[0], None, (640, 480))
            win.keys("F2")
            wait_for_panes("the pane after F2", win.wid, display.env, ctx.frames[0], maps[0], (1280, 480))
            shot = window_pixels(win.wid, display.env)
            if shot:
                # For a person to look at.
                width, height, pixels = shot
                with open(os.path.join(ctx.work, "window-pane.ppm"), "wb") as f:
                    f.write(b"P6 %d %d 255\n" % (width, height) + pixels)
            win.keys("Left")
            wait_for_panes("the pane after Left", win.wid, display.env, ctx.frames[1], maps[1], (1280, 480))
            win.keys("F2")
            wait_for_panes("F2 again", win.wid, display.env, ctx.frames[1], None, (640, 480))
            win.keys("F2", "KP_Left")
            wait_for_panes("F2 and keypad Left", win.wid, display.env, ctx.frames[2], maps[2], (1280, 480))
            win.keys("Escape")
            code = win.wait_exit()
            check(code == 0, f"exit code {code}, expected 0")
        ctx.case("window F2: the window widens to hold the map pane, pillars-snap's map of the frame pixel for pixel, "
                 "the picture unchanged; F2 again narrows it", map_pane)

        def clips():
            walk = os.path.join(ctx.work, "window-clip-walk.txt")
            sums = os.path.join(ctx.work, "window-clip.sums")
            pictures = os.path.join(ctx.work, "window-clip-pictures")
            os.makedirs(pictures)
            win = WindowRun(ctx.pillars, ctx.data, ctx.work, "window-clip", display.env, args=["--record", walk],
                            PILLARS_SUMS=sums, XDG_PICTURES_DIR=pictures)
            wait_for_window_view("the first frame", win.wid, display.env, ctx.frames[0], ctx.border, 1)
            win.keys("F11")  # the clip starts with the frame on show
            wait_for("the dot in the title", lambda: (window_title(win.wid, display.env) == "\u25cf pillars",
                                                      window_title(win.wid, display.env)), 5)

            def recording_shown():
                # The note over the picture's bottom left, with its red dot;
                # the frame's pixels elsewhere.
                shot = window_pixels(win.wid, display.env)
                if shot is None:
                    return False, "the window cannot be read"
                width, height, pixels = shot
                if (width, height) != (WIDTH, HEIGHT):
                    return False, f"the window is {width}x{height}"
                frame = ctx.frames[0]
                for box in ((0, 0, WIDTH, 400), (WIDTH // 2, 400, WIDTH // 2, HEIGHT - 400)):
                    if crop(pixels, width, *box) != crop(frame, WIDTH, *box):
                        return False, f"the picture at {box} is not the frame"
                corner = crop(pixels, width, 0, 400, WIDTH // 2, HEIGHT - 400)
                red = any(corner[i] > 200 and corner[i + 1] < 60 and corner[i + 2] < 60
                          for i in range(0, len(corner), 3))
                return red, "no red dot at the bottom left"
            wait_for("the recording's note", recording_shown, 5)
            shot = window_pixels(win.wid, display.env)
            if shot:
                # For a person to look at.
                width, height, pixels = shot
                with open(os.path.join(ctx.work, "window-clip.ppm"), "wb") as f:
                    f.write(b"P6 %d %d 255\n" % (width, height) + pixels)
            # F12 meanwhile saves the program's frame, without the note;
            # each key a while after the one before.
            win.keys("Left", "F12")
            for key in ("Up", "x"):
                time.sleep(0.4)
                win.keys(key)
            time.sleep(0.4)
            wait_for_sums(sums, 4, 10)
            wait_for("the screenshot", lambda: (saved_pictures(pictures) == ["pillars-0001.png"],
                                                str(os.listdir(pictures))), 5)
            check(recording_into(pictures), f"the clip is not written as it records: {os.listdir(pictures)}")
            check(read_png(os.path.join(pictures, "pillars-0001.png")) == ctx.frames[1],
                  "the screenshot is not pillars-snap's frame")
            win.keys("F11")
            clip_path = os.path.join(pictures, "pillars-0001.gif")
            wait_for("the clip", lambda: (os.path.exists(clip_path), str(os.listdir(pictures))), 10)
            wait_for("the title without the dot", lambda: (window_title(win.wid, display.env) == "pillars",
                                                           window_title(win.wid, display.env)), 5)
            # A clip still recording at the end is saved as it is.
            win.keys("F11")
            wait_for("the dot again", lambda: (window_title(win.wid, display.env) == "\u25cf pillars",
                                               window_title(win.wid, display.env)), 5)
            win.keys("Escape")
            code = win.wait_exit()
            check(code == 0, f"exit code {code}, expected 0")
            check_recording(read_text(walk), WALK_HEADER + "left\nup\nx\nesc\n", "the walk file")
            # Left, then Up (x changes nothing: its frame lengthens Up's).
            ours, _ = check_clip_of_walk(ctx, clip_path, walk, "window-clip")
            check(len(ours) == 3 and ours[1] >= 40, f"the clip's delays: {ours}")
            check_same_sums(read_text(sums), snap_sums(ctx, walk, "window-clip"), "recorded with a clip")
            names = sorted(os.listdir(pictures))
            check(names == ["pillars-0001.gif", "pillars-0001.png", "pillars-0002.gif"], f"pictures: {names}")
            told = [f"pillars: screenshot saved as {os.path.join(pictures, 'pillars-0001.png')}",
                    f"pillars: clip saved as {clip_path}",
                    f"pillars: clip saved as {os.path.join(pictures, 'pillars-0002.gif')}"]
            check(win.stderr().splitlines() == told, f"standard error: {win.stderr()!r}")
        ctx.case("window F11 records a clip of the frames shown until F11 again (a dot in the title, a note on the "
                 "picture only): pillars-snap --keys-file --gif's frames of the recorded walk, each as long as it was "
                 "shown; the end saves one still recording", clips)
    finally:
        display.close()


# Keys typed with pauses between (seconds before each): the arrows' bytes.
PACED_KEYS = [(1.2, ("1b", "5b", "41"), "up"), (1.0, ("1b", "5b", "44"), "left"), (0.5, ("1b", "5b", "41"), "up"),
              (0.3, ("1b", "5b", "43"), "right"), (0.8, ("1b", "5b", "41"), "up")]


def paced_terminal_walk(ctx):
    """Records a walk typed with known pauses in the terminal view, plays it
    back with F11 from its first frame to its end, and holds the file, the
    walk recorded again while it plays, the clip and pillars-snap's clip of
    it to the pauses."""
    walk = os.path.join(ctx.work, "term-paced.txt")
    again = os.path.join(ctx.work, "term-paced-again.txt")
    sums = os.path.join(ctx.work, "term-paced.sums")
    pictures = os.path.join(ctx.work, "term-paced-pictures")
    os.makedirs(pictures)
    pane = TmuxRun(ctx, "term-paced", mode="halfblocks", args=["--record", walk])
    sent = []
    try:
        pane.wait_picture()
        for pause, key, _ in PACED_KEYS:
            time.sleep(pause)
            sent.append(time.monotonic())
            pane.bytes(*key)
        time.sleep(0.6)
        pane.keys("Escape")
        check(pane.exit_code() == 0, "the recording did not end with exit code 0")
    finally:
        pane.close()
    text = read_text(walk)
    check_recording(text, WALK_HEADER + " ".join(k for _, _, k in PACED_KEYS) + " esc\n", "the paced walk")
    _, presses, _ = walk_presses(text)
    recorded = delays_between(presses[:len(PACED_KEYS)])
    typed = delays_between([(None, t) for t in sent])
    for got, want in zip(recorded, typed):
        check(abs(got - want) < 0.1, f"recorded pauses {recorded}, typed {typed}")
    print(f"      (measured: typed {[round(t, 3) for t in typed]}, recorded {recorded})", flush=True)

    # Played back at its pace, clipped from its first frame to its end.
    pane = TmuxRun(ctx, "term-paced-play", mode="halfblocks", args=["--play", walk, "--record", again],
                   PILLARS_SUMS=sums, XDG_PICTURES_DIR=pictures)
    try:
        pane.wait_picture()
        pane.bytes("1b", "5b", "32", "33", "7e")  # F11
        f11 = time.monotonic()
        wait_for_sums(sums, len(PACED_KEYS) + 1, 20)
        time.sleep(0.7)
        pane.bytes("1b", "5b", "32", "33", "7e")  # F11 again
        stopped = time.monotonic()
        wait_for("the clip", lambda: (saved_pictures(pictures) == ["pillars-0001.gif"], str(os.listdir(pictures))), 10)
        pane.keys("Escape")
        check(pane.exit_code() == 0, "the played walk did not end with exit code 0")
    finally:
        pane.close()
    replayed = walk_presses(read_text(again))[1]
    check([k for k, _ in replayed] == [k for k, _ in presses], f"recorded while played: {read_text(again)!r}")
    for (_, a), (_, b) in zip(replayed, presses[:len(PACED_KEYS)]):
        check(abs(a - b) < 0.1, f"played at {[t for _, t in replayed]}, walked at {[t for _, t in presses]}")
    shown = [d / 100 for _, d in clip_frames(os.path.join(pictures, "pillars-0001.gif"))]
    check(len(shown) == len(PACED_KEYS) + 1, f"the clip's delays: {shown}")
    for got, want in zip(shown[1:-1], recorded):
        check(abs(got - want) < 0.1, f"the clip's delays {shown}, the walk's {recorded}")
    check(abs(sum(shown) - (stopped - f11)) < 0.2, f"the clip lasts {sum(shown)} s, F11 to F11 {stopped - f11:.2f} s")
    print(f"      (measured: the clip played back {shown})", flush=True)

    # pillars-snap's clip: the walk's times to the hundredth.
    snapped = [d for _, d in clip_frames(snap_clip(ctx, walk, "term-paced"))]
    starts = [round(t * 100) for _, t in presses]
    check(snapped == [b - a for a, b in zip([0] + starts, starts)],
          f"pillars-snap's delays {snapped}, the walk's times {starts}")


def walk_terminal_cases(ctx):
    def records():
        walk = os.path.join(ctx.work, "term-walk.txt")
        sums = os.path.join(ctx.work, "term-record.sums")
        pictures = os.path.join(ctx.work, "term-record-pictures")
        os.makedirs(pictures)
        pane = TmuxRun(ctx, "term-record", mode="halfblocks", args=["--record", walk], PILLARS_SUMS=sums,
                       XDG_PICTURES_DIR=pictures)
        try:
            first = pane.wait_picture()
            pane.bytes("1b", "4f", "44")  # Left
            turned = pane.wait_cells("a new view after Left", lambda rows: rows != first)
            pane.bytes("1b", "4f", "51")  # F2: the window's map, nothing here
            pane.bytes("1b", "5b", "32", "34", "7e")  # F12
            wait_for("the picture", lambda: (len(os.listdir(pictures)) == 1, "no picture"), 5)
            pane.bytes("1b", "5b", "41")  # Up
            pane.wait_cells("a new view after Up", lambda rows: rows != turned)
            pane.keys("-l", "x")
            wait_for_sums(sums, 4, 10)
            pane.keys("Escape")
            code = pane.exit_code()
            check(code == 0, f"exit code {code}, expected 0")
            check_recording(read_text(walk), WALK_HEADER + "left\nup\nx\nesc\n", "the walk file")
            check_same_sums(read_text(sums), snap_sums(ctx, walk, "term-record"), "recorded in the terminal")
            pane.check_restored()
        finally:
            pane.close()
    ctx.case("terminal --record: the walk file, F12 and F2 left out; pillars-snap --keys-file gives the frames "
             "shown, sum for sum", records)

    def clips():
        walk = os.path.join(ctx.work, "term-clip-walk.txt")
        sums = os.path.join(ctx.work, "term-clip.sums")
        pictures = os.path.join(ctx.work, "term-clip-pictures")
        os.makedirs(pictures)
        pane = TmuxRun(ctx, "term-clip", mode="halfblocks", args=["--record", walk], PILLARS_SUMS=sums,
                       XDG_PICTURES_DIR=pictures)
        try:
            first = pane.wait_picture()
            pane.bytes("1b", "5b", "32", "33", "7e")  # F11: the clip starts with the frame on show
            time.sleep(0.3)
            pane.bytes("1b", "4f", "44")  # Left
            turned = pane.wait_cells("a new view after Left", lambda rows: rows != first)
            pane.bytes("1b", "5b", "41")  # Up
            pane.wait_cells("a new view after Up", lambda rows: rows != turned)
            pane.keys("-l", "x")  # the same frame again
            wait_for_sums(sums, 4, 10)
            check(saved_pictures(pictures) == [], f"a clip before the second F11: {os.listdir(pictures)}")
            check(recording_into(pictures), f"the clip is not written as it records: {os.listdir(pictures)}")
            pane.keys("F11")  # as tmux sends the key
            wait_for("the clip", lambda: (os.listdir(pictures) == ["pillars-0001.gif"], str(os.listdir(pictures))), 10)
            pane.keys("Escape")
            code = pane.exit_code()
            check(code == 0, f"exit code {code}, expected 0")
            check_recording(read_text(walk), WALK_HEADER + "left\nup\nx\nesc\n", "the walk file")
            ours, _ = check_clip_of_walk(ctx, os.path.join(pictures, "pillars-0001.gif"), walk, "term-clip")
            check(len(ours) == 3 and ours[0] >= 30, f"the clip's delays: {ours}")
            pane.check_restored()
            path = os.path.join(pictures, "pillars-0001.gif")
            check(f"pillars: clip saved as {path}" in pane.capture(), "the terminal does not say where the clip went")
        finally:
            pane.close()
    ctx.case("terminal F11 records a clip of the frames shown until F11 again: pillars-snap --keys-file --gif's "
             "frames of the recorded walk, each as long as it was shown", clips)

    ctx.case("terminal: a walk recorded with pauses keeps them; played back at its pace and clipped, every frame "
             "as long as it was walked (within a tenth of a second); pillars-snap's clip to the hundredth",
             lambda: paced_terminal_walk(ctx))

    def plays():
        walk = os.path.join(ctx.work, "term-play.txt")
        with open(walk, "w") as f:
            f.write("left*5 up*10\ncode:0 up\nesc\n")
        sums = os.path.join(ctx.work, "term-play.sums")
        pane = TmuxRun(ctx, "term-play", mode="halfblocks", args=["--play", walk, "--rate", "30"], PILLARS_SUMS=sums)
        try:
            # 1 + 15 + 2 frames; the walk's Escape is left to the keyboard.
            wait_for_sums(sums, 18, 15)
            time.sleep(0.3)
            check(len(sum_lines(sums)) == 18, f"{len(sum_lines(sums))} frames: the walk's Escape was played")
            check_idle(pane.pid())
            pane.keys("Escape")
            code = pane.exit_code()
            check(code == 0, f"exit code {code}, expected 0")
            check_same_sums(read_text(sums), snap_sums(ctx, walk, "term-play"), "played in the terminal")
            pane.check_restored()
        finally:
            pane.close()
    ctx.case("terminal --play --rate 30: pillars-snap's frames, then the keyboard takes over", plays)

    def bad_walk():
        walk = os.path.join(ctx.work, "term-bad-walk.txt")
        with open(walk, "w") as f:
            f.write(BAD_WALKS[0][0])
        pane = TmuxRun(ctx, "term-bad", args=["--play", walk])
        try:
            code = pane.exit_code()
            check(code == 2, f"exit code {code}, expected 2")
            text = pane.capture()
            check(f"pillars: {walk}: {BAD_WALKS[0][1]}" in text, f"the terminal shows {text!r}")
            check(pane.flag("alternate_on") == "0", "the picture was shown")
        finally:
            pane.close()
    ctx.case("terminal --play with a bad walk file: exit code 2, the line and token shown, no picture", bad_walk)


# ---- Neither --------------------------------------------------------------

def no_screen_case(ctx):
    def no_screen():
        out_path = os.path.join(ctx.work, "noscreen.out")
        err_path = os.path.join(ctx.work, "noscreen.err")
        env = clean_env()
        env.pop("XDG_RUNTIME_DIR", None)
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            code = run([ctx.pillars], cwd=ctx.data, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err).returncode
        with open(out_path, "rb") as f:
            out = f.read()
        with open(err_path, "rb") as f:
            err = f.read().decode(errors="replace")
        check(code == 1, f"exit code {code}, expected 1")
        check(out == b"", f"standard output: {out!r}")
        check(err.count("\n") == 1 and err.endswith("\n") and err.startswith("pillars: "),
              f"standard error is not one line from pillars: {err!r}")
    ctx.case("no display and no terminal: exit code 1, one line on standard error", no_screen)


# ---- Levels of one's own ------------------------------------------------------

# A square room of all five textures with a pillar in it, the camera facing
# the pillar: found by its name in the data folder's levels/.
SQUARE_LEVEL = b"""pillars-level 1
# a square room with a pillar
start -300 -200 100
wall -1200 1200 1200 1200 0 127 0
wall 1200 1200 1200 -1200 0 127 1
wall 1200 -1200 -1200 -1200 0 127 2
wall -1200 -1200 -1200 1200 0 127 3
wall 100 400 0 500 0 127 4
wall 200 300 100 400 0 127 4
wall 100 200 200 300 0 127 4
wall 0 300 100 200 0 127 4
wall 0 500 0 300 0 127 4
"""


def level_frames(ctx, keys, count):
    """pillars-snap's frames and maps of the square level."""
    folder = os.path.join(ctx.work, "level-snap")
    shutil.rmtree(folder, ignore_errors=True)
    result = run([ctx.snap, "--level", "square", "--keys", keys, "--png", folder, "--map", folder], cwd=ctx.data,
                 capture_output=True, stdin=subprocess.DEVNULL)
    check(result.returncode == 0, "pillars-snap --level failed: " + result.stderr.decode(errors="replace"))
    frames = [read_png(os.path.join(folder, f"frame-{n:04d}.png")) for n in range(count)]
    maps = [read_png(os.path.join(folder, f"map-{n:04d}.png")) for n in range(count)]
    check(frames[0] != ctx.frames[0], "the level's first frame is the built-in one's")
    return frames, maps


def level_window_cases(ctx, frames, maps):
    display = Xvfb(2000, 1000)
    try:
        def walks():
            walk = os.path.join(ctx.work, "level-window-walk.txt")
            win = WindowRun(ctx.pillars, ctx.data, ctx.work, "level-window", display.env,
                            args=["--level", "square", "--record", walk])
            wait_for_panes("the level's first frame", win.wid, display.env, frames[0], None, (640, 480))
            win.keys("Left")
            wait_for_panes("after Left", win.wid, display.env, frames[1], None, (640, 480))
            win.keys("F2")
            wait_for_panes("the level's map after F2", win.wid, display.env, frames[1], maps[1], (1280, 480))
            win.keys("Up")
            wait_for_panes("the map after Up", win.wid, display.env, frames[2], maps[2], (1280, 480))
            win.keys("Escape")
            code = win.wait_exit()
            check(code == 0, f"exit code {code}, expected 0")
            check_recording(read_text(walk), WALK_INTRO + walk_level_line("square", SQUARE_LEVEL) + "left\nup\nesc\n",
                            "the walk file")
        ctx.case("window --level NAME: pillars-snap --level's frames and maps, the walk recorded names the level",
                 walks)

        def refused():
            bad = os.path.join(ctx.work, "bad.level")
            with open(bad, "wb") as f:
                f.write(b"pillars-level 1\nwall 0 0 10 10 0 127 5\n")
            result = run([ctx.pillars, "--level", bad], cwd=ctx.data, env=display.env, stdin=subprocess.DEVNULL,
                         capture_output=True)
            check(result.returncode == 1, f"exit code {result.returncode}, expected 1")
            check(result.stderr.decode() == f"{bad}:2: TEXTURE 5 is out of range (0 to 4)\n",
                  f"standard error: {result.stderr!r}")
            check(result.stdout == b"", f"standard output: {result.stdout!r}")
            found = run(["xdotool", "search", "--name", "pillars"], capture_output=True, text=True, env=display.env)
            check(not found.stdout.split(), "a window appeared")
        ctx.case("window --level with a bad level: FILE:LINE: what is wrong, exit code 1, no window", refused)
    finally:
        display.close()


def level_terminal_cases(ctx, frames):
    frame_colours = {bytes(frames[0][i:i + 3]) for i in range(0, len(frames[0]), 3)} | {ctx.border}
    walk = os.path.join(ctx.work, "level-terminal-walk.txt")
    pane = TmuxRun(ctx, "term-level", mode="halfblocks", args=("--level", "levels/square.level", "--record", walk))
    try:
        def shows():
            start = pane.wait_picture()
            shown = cell_colours(start)
            check(shown <= frame_colours, "colours that are not in the level's frame")
            check(len(shown) > 8, f"only {len(shown)} colours shown")
            pane.bytes("1b", "5b", "44")  # ESC [ D: Left
            turned = pane.wait_cells("a new view after Left", lambda rows: rows != start)
            left_colours = {bytes(frames[1][i:i + 3]) for i in range(0, len(frames[1]), 3)} | {ctx.border}
            check(cell_colours(turned) <= left_colours, "colours that are not in the level's frame after Left")
            pane.keys("Escape")
            code = pane.exit_code()
            check(code == 0, f"exit code {code}, expected 0")
            check_recording(read_text(walk), WALK_INTRO + walk_level_line("square", SQUARE_LEVEL) + "left\nesc\n",
                            "the walk file")
        ctx.case("terminal --level FILE: the level's colours, Left turns, the walk recorded names the level", shows)
    finally:
        pane.close()


def level_cases(ctx):
    os.makedirs(os.path.join(ctx.data, "levels"), exist_ok=True)
    with open(os.path.join(ctx.data, "levels", "square.level"), "wb") as f:
        f.write(SQUARE_LEVEL)
    frames, maps = level_frames(ctx, "left up", 3)
    level_window_cases(ctx, frames, maps)
    level_terminal_cases(ctx, frames)


# ---- What the front ends tell a person: the hint, F1, Home, F2, the notes ----

def save_ppm(path, shot):
    width, height, pixels = shot
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (width, height) + pixels)


def over_frame(shot, frame, same, differs):
    """The 640x480 window shows frame in the boxes of `same`, something else
    somewhere in `differs` (x, y, w, h boxes)."""
    if shot is None:
        return False, "the window cannot be read"
    width, height, pixels = shot
    if (width, height) != (WIDTH, HEIGHT):
        return False, f"the window is {width}x{height}"
    for box in same:
        if crop(pixels, width, *box) != crop(frame, WIDTH, *box):
            return False, f"the picture at {box} is not the frame"
    if crop(pixels, width, *differs) == crop(frame, WIDTH, *differs):
        return False, f"nothing over the picture at {differs}"
    return True, ""


# Where a note goes (the picture's bottom left) and the rest of the picture.
NOTE_BOX = (0, 400, WIDTH, HEIGHT - 400)
ABOVE_NOTES = [(0, 0, WIDTH, 400)]


def guidance_window_cases(ctx):
    frames, border = ctx.frames, ctx.border
    shots = os.path.join(ctx.work, "guidance")
    os.makedirs(shots, exist_ok=True)
    display = Xvfb(1024, 768)
    try:
        def hint():
            settings = settings_home(ctx.work, "settings-hint", "")
            win = WindowRun(ctx.pillars, ctx.data, ctx.work, "window-hint", display.env, XDG_CONFIG_HOME=settings)
            wait_for("the hint over the first frame",
                     lambda: over_frame(window_pixels(win.wid, display.env), frames[0], ABOVE_NOTES, NOTE_BOX), 8)
            shown = time.monotonic()
            save_ppm(os.path.join(shots, "window-hint.ppm"), window_pixels(win.wid, display.env))
            wait_for_window_view("the first frame, the hint gone", win.wid, display.env, frames[0], border, 1,
                                 timeout=10)
            took = time.monotonic() - shown
            check(took >= 2.5, f"the hint went after {took:.1f} s")
            win.keys("Escape")
            check(win.wait_exit() == 0, "exit code")
        ctx.case("window: the hint of the keys over the first frame for a few seconds (settings without hint = no)",
                 hint)

        def f1_keys():
            win = WindowRun(ctx.pillars, ctx.data, ctx.work, "window-f1", display.env)
            wait_for_window_view("the first frame", win.wid, display.env, frames[0], border, 1)
            edges = [(0, 0, WIDTH, 20), (0, HEIGHT - 20, WIDTH, 20), (0, 0, 20, HEIGHT), (WIDTH - 20, 0, 20, HEIGHT)]
            middle = (200, 150, 240, 180)
            win.keys("F1")
            wait_for("the keys over the picture",
                     lambda: over_frame(window_pixels(win.wid, display.env), frames[0], edges, middle), 5)
            save_ppm(os.path.join(shots, "window-f1.ppm"), window_pixels(win.wid, display.env))
            win.keys("Left")  # hides them, and is no key for the program
            wait_for_window_view("the first frame again", win.wid, display.env, frames[0], border, 1)
            win.keys("Left")
            wait_for_window_view("after Left", win.wid, display.env, frames[1], border, 1)
            win.keys("F1")
            wait_for("the keys again", lambda: over_frame(window_pixels(win.wid, display.env), frames[1], edges,
                                                          middle), 5)
            win.keys("F1")
            wait_for_window_view("F1 again hides them", win.wid, display.env, frames[1], border, 1)
            win.keys("Escape")
            check(win.wait_exit() == 0, "exit code")
        ctx.case("window F1 shows the keys over the picture until a key, which only hides them", f1_keys)

        def home_again():
            walk = os.path.join(ctx.work, "window-home-walk.txt")
            sums = os.path.join(ctx.work, "window-home.sums")
            win = WindowRun(ctx.pillars, ctx.data, ctx.work, "window-home", display.env, args=["--record", walk],
                            PILLARS_SUMS=sums)
            wait_for_window_view("the first frame", win.wid, display.env, frames[0], border, 1)
            win.keys("Left")
            wait_for_window_view("after Left", win.wid, display.env, frames[1], border, 1)
            win.keys("Home")
            wait_for("the first frame again, and a note that says so",
                     lambda: over_frame(window_pixels(win.wid, display.env), frames[0], ABOVE_NOTES, NOTE_BOX), 5)
            save_ppm(os.path.join(shots, "window-home.ppm"), window_pixels(win.wid, display.env))
            wait_for_window_view("the note gone", win.wid, display.env, frames[0], border, 1)
            win.keys("Left")
            wait_for_window_view("Left in the new run", win.wid, display.env, frames[1], border, 1)
            win.keys("Escape")
            check(win.wait_exit() == 0, "exit code")
            check_recording(read_text(walk), WALK_HEADER + "left\nrestart\nleft\nesc\n", "the walk file")
            lines = sum_lines(sums)
            check(len(lines) == 5 and lines[2] == "restart" and lines[3].split()[0] == "2"
                  and lines[3].split()[1] == lines[0].split()[1], f"the sums: {lines}")
            check_same_sums(read_text(sums), snap_sums(ctx, walk, "window-home"), "started again")
        ctx.case("window Home starts the walk again: the first frame, a note, the walk's restart and the sums' line; "
                 "pillars-snap --keys-file gives the frames shown", home_again)

        def save_notes():
            pictures = os.path.join(ctx.work, "window-notes-pictures")
            os.makedirs(pictures)
            gone = os.path.join(ctx.work, "window-notes-gone")
            for name, env in (("saved", {"XDG_PICTURES_DIR": pictures}),
                              ("refused", {"XDG_PICTURES_DIR": gone, "HOME": gone})):
                win = WindowRun(ctx.pillars, ctx.data, ctx.work, "window-notes-" + name, display.env, **env)
                wait_for_window_view("the first frame", win.wid, display.env, frames[0], border, 1)
                win.keys("F12")
                wait_for("the note", lambda: over_frame(window_pixels(win.wid, display.env), frames[0], ABOVE_NOTES,
                                                        NOTE_BOX), 5)
                save_ppm(os.path.join(shots, f"window-note-{name}.ppm"), window_pixels(win.wid, display.env))
                if name == "refused":
                    # The reason stays longer than a saved one's two seconds.
                    time.sleep(3)
                    ok, why = over_frame(window_pixels(win.wid, display.env), frames[0], ABOVE_NOTES, NOTE_BOX)
                    check(ok, "the reason went after 3 s: " + why)
                win.keys("Escape")
                check(win.wait_exit() == 0, "exit code")
                said = win.stderr()
                check(("screenshot saved as" if name == "saved" else "cannot save the screenshot") in said, said)
        ctx.case("window F12's note over the picture, also for a picture that could not be saved", save_notes)
    finally:
        display.close()


def guidance_terminal_cases(ctx):
    shots = os.path.join(ctx.work, "guidance")
    os.makedirs(shots, exist_ok=True)

    def status_row(pane):
        text = pane.tmux("capture-pane", "-p", "-t", "t").stdout.rstrip("\n").split("\n")
        return text[-1].rstrip() if len(text) >= 50 else ""

    def keep(pane, name):
        with open(os.path.join(shots, name + ".txt"), "w") as f:
            f.write(pane.capture())

    def f1_keys():
        sums = os.path.join(ctx.work, "term-f1.sums")
        pane = TmuxRun(ctx, "term-f1", PILLARS_SUMS=sums)
        try:
            start = pane.wait_picture()
            pane.bytes("1b", "4f", "50")  # ESC O P: F1
            def listed():
                plain = pane.tmux("capture-pane", "-p", "-t", "t").stdout
                return "Keys" in plain and "start again from the start" in plain, "no keys listed"
            wait_for("the keys over the picture", listed, 5)
            keep(pane, "term-f1")
            pane.keys("x")  # hides them, and is no key for the program
            pane.wait_cells("the picture again", lambda rows: rows[:49] == start[:49])
            time.sleep(0.3)
            check(len(sum_lines(sums)) == 1, f"{len(sum_lines(sums))} frames: the key went to the program")
            pane.keys("Escape")
            check(pane.exit_code() == 0, "exit code")
            pane.check_restored()
        finally:
            pane.close()
    ctx.case("terminal F1 lists the keys over the picture until a key, which only hides them", f1_keys)

    def home_again():
        walk = os.path.join(ctx.work, "term-home-walk.txt")
        sums = os.path.join(ctx.work, "term-home.sums")
        pane = TmuxRun(ctx, "term-home", args=["--record", walk], PILLARS_SUMS=sums)
        try:
            start = pane.wait_picture()
            pane.bytes("1b", "5b", "44")  # Left
            pane.wait_cells("a new view after Left", lambda rows: rows[:49] != start[:49])
            pane.bytes("1b", "5b", "48")  # ESC [ H: Home
            pane.wait_cells("the first view again", lambda rows: rows[:49] == start[:49])
            wait_for("the status row", lambda: (status_row(pane) == "Started again", status_row(pane)), 5)
            keep(pane, "term-home")
            pane.bytes("1b", "5b", "44")
            wait_for_sums(sums, 4, 10)
            pane.keys("Escape")
            check(pane.exit_code() == 0, "exit code")
        finally:
            pane.close()
        check_recording(read_text(walk), WALK_HEADER + "left\nrestart\nleft\nesc\n", "the walk file")
        check("restart" in sum_lines(sums), f"the sums: {sum_lines(sums)}")
        check_same_sums(read_text(sums), snap_sums(ctx, walk, "term-home"), "started again in the terminal")
    ctx.case("terminal Home starts the walk again (the status row says so); the walk and sums say restart, and "
             "pillars-snap --keys-file gives the frames shown", home_again)

    def f2_and_hint():
        settings = settings_home(ctx.work, "settings-term-hint", "")
        pane = TmuxRun(ctx, "term-hint", XDG_CONFIG_HOME=settings)
        try:
            pane.wait_picture()
            wait_for("the hint", lambda: (status_row(pane) == "Arrows walk and turn, Esc leaves, F1 help",
                                          status_row(pane)), 5)
            keep(pane, "term-hint")
            wait_for("the hint gone", lambda: (status_row(pane) == "", status_row(pane)), 8)
            pane.bytes("1b", "4f", "51")  # ESC O Q: F2
            wait_for("F2's note", lambda: (status_row(pane) == "The map is in the window and the page",
                                           status_row(pane)), 5)
            keep(pane, "term-f2")
            pane.keys("Escape")
            check(pane.exit_code() == 0, "exit code")
        finally:
            pane.close()
    ctx.case("terminal: the hint of the keys on the status row at start, then gone; F2 says where the map is",
             f2_and_hint)

    def chosen_on_a_desktop():
        display = Xvfb(1024, 768)
        try:
            settings = settings_home(ctx.work, "settings-term-chosen", "hint = no\nterminal = yes\n")
            for name, args, env in (("term-chosen", ["--terminal"], {}),
                                    ("term-chosen-settings", [], {"XDG_CONFIG_HOME": settings})):
                pane = TmuxRun(ctx, name, args=args, DISPLAY=display.env["DISPLAY"], **env)
                try:
                    pane.wait_picture()
                    found = run(["xdotool", "search", "--onlyvisible", "--pid", str(pane.pid())],
                                capture_output=True, text=True, env=display.env)
                    check(not found.stdout.split(), f"{name}: a window opened on the desktop")
                    pane.keys("Escape")
                    check(pane.exit_code() == 0, "exit code")
                finally:
                    pane.close()
        finally:
            display.close()
    ctx.case("terminal view chosen on a desktop: --terminal and terminal = yes draw in the pane, no window",
             chosen_on_a_desktop)

    def forced_sixel():
        pane = TmuxRun(ctx, "term-forced-sixel", mode="sixel")
        try:
            start = pane.wait_picture()
            glyphs = {ch for row in start[:49] for ch, _, _ in row}
            check(glyphs <= set(BLOCK_SHAPES) and len(glyphs) > 2, f"not block symbols: {sorted(glyphs)[:8]}")
            wait_for("the status row's word", lambda: ("symbols instead" in status_row(pane), status_row(pane)), 5)
            keep(pane, "term-forced-sixel")
            pane.keys("Escape")
            check(pane.exit_code() == 0, "exit code")
            line = ("pillars: PILLARS_TERMINAL=sixel: tmux passes no sixel pictures to the terminal it runs in; "
                    "drawing in symbols instead")
            wait_for("the line", lambda: (line in pane.tmux("capture-pane", "-p", "-J", "-t", "t").stdout,
                                          "no line after the end"), 5)
        finally:
            pane.close()
    ctx.case("terminal PILLARS_TERMINAL=sixel inside tmux: symbols, and the status row and a line say why",
             forced_sixel)

    def flat_256():
        pane = TmuxRun(ctx, "term-flat-256", mode="symbols:256")
        try:
            start = pane.wait_picture()
            keep(pane, "term-flat-256")
            left, top, width, height = fit_cells(160, 49)
            frame, border = ctx.frames[0], ctx.border
            drawn = set()
            count = 0
            for y in range(top, top + height):
                fy0, fy1 = (y - top) * HEIGHT // height, (y - top + 1) * HEIGHT // height + 1
                for x in range(left, left + width):
                    fx0, fx1 = (x - left) * WIDTH // width, (x - left + 1) * WIDTH // width + 1
                    flat = all(frame[(fy * WIDTH + fx) * 3:(fy * WIDTH + fx) * 3 + 3] == border
                               for fy in range(fy0, min(fy1, HEIGHT)) for fx in range(fx0, min(fx1, WIDTH)))
                    if flat:
                        ch, fg, bg = start[y][x]
                        drawn.add((ch, fg if ch != " " else None, bg))
                        count += 1
            check(count > width * 4, f"only {count} cells of background")
            check(len(drawn) == 1, f"the background is drawn in {len(drawn)} ways: {sorted(map(str, drawn))[:4]}")
            pane.keys("Escape")
            check(pane.exit_code() == 0, "exit code")
        finally:
            pane.close()
    ctx.case("terminal symbols:256: the flat night-blue background is one colour pair", flat_256)

    def xterm_on_a_desktop():
        display = Xvfb(1600, 1200)
        try:
            term = XtermRun(ctx, display, "xterm-desktop", "110x44", env={"PILLARS_TERMINAL": "sixel"},
                            script_text=XTERM_DESKTOP_SCRIPT)
            term.wait_frame("the first frame in sixels", ctx.frames[0], 1)
            found = run(["xdotool", "search", "--onlyvisible", "--pid", str(term.pid())], capture_output=True,
                        text=True, env=display.env)
            check(not found.stdout.split(), "a window of pillars opened beside the xterm")
            term.keys("Escape")
            check(term.exit_code() == 0, "exit code")
        finally:
            display.close()
    ctx.case("xterm on a desktop: pillars --terminal with PILLARS_TERMINAL=sixel draws sixels in the xterm, "
             "no window", xterm_on_a_desktop)


def guidance_cases(ctx):
    guidance_window_cases(ctx)
    guidance_terminal_cases(ctx)


# ---- Running --------------------------------------------------------------

class Context(Cases):
    def __init__(self, build, work):
        super().__init__()
        self.pillars = os.path.join(build, "pillars")
        self.snap = os.path.join(build, "pillars-snap")
        self.level = os.path.join(build, "pillars-level")
        self.work = work
        self.data = os.path.join(work, "data")


def missing_tools():
    tools = {"Xvfb": "xvfb", "xdotool": "xdotool", "xwd": "x11-apps", "tmux": "tmux", "cc": "gcc", "xterm": "xterm"}
    missing = [f"{tool} ({package})" for tool, package in tools.items() if not shutil.which(tool)]
    if not os.access("/usr/bin/convert", os.X_OK):
        missing.append("/usr/bin/convert (imagemagick)")
    if not os.path.exists("/usr/include/X11/Xlib.h"):
        missing.append("X11/Xlib.h (libx11-dev)")
    return missing


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    only = sys.argv[2:]
    # A time-out or Ctrl-C still ends every process this started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    signal.signal(signal.SIGHUP, lambda *_: sys.exit(129))
    work = tempfile.mkdtemp(prefix="pillars-e2e-")
    ctx = Context(build, work)
    try:
        for program in (ctx.pillars, ctx.snap, ctx.level):
            if not os.access(program, os.X_OK):
                print(f"FAIL  setup: {program} is not built")
                return 1
        missing = missing_tools()
        if missing:
            print("FAIL  setup: missing " + ", ".join(missing))
            return 1
        SETTINGS["home"] = settings_home(work, "settings", "hint = no\n")
        make_data(build, ctx.data)
        # A walk recorded in the built-in level names it.
        global WALK_HEADER
        exported = run([ctx.level, "export"], capture_output=True, stdin=subprocess.DEVNULL).stdout
        WALK_HEADER = WALK_INTRO + walk_level_line("built-in", exported)
        ctx.border = palette_zero(ctx.data)
        ctx.frames = snap_frames(ctx.snap, ctx.data, os.path.join(work, "snap"), "left left up", 4)

        for group, cases in (("no screen", no_screen_case), ("window", window_cases),
                             ("window sizing", sizing_cases), ("terminal", terminal_cases),
                             ("terminal ends", terminal_end_cases),
                             ("terminal symbols", symbol_cases),
                             ("terminal symbols in fewer colours", fewer_colour_cases), ("terminal modes", mode_cases),
                             ("sixel", sixel_cases), ("walks in the window", walk_window_cases),
                             ("walks in the terminal", walk_terminal_cases), ("levels", level_cases),
                             ("guidance: the hint, F1, Home, F2 and the notes", guidance_cases)):
            if only and not any(word in group for word in only):
                continue
            try:
                cases(ctx)
            except (Failure, subprocess.SubprocessError, OSError) as e:
                print(f"FAIL  {group} setup: {e}", flush=True)
                ctx.failed.append(group + " setup")
    finally:
        PROCESSES.end_all()
        if not ctx.failed:
            shutil.rmtree(work, ignore_errors=True)
    total = ctx.passed + len(ctx.failed)
    if ctx.failed:
        print(f"{len(ctx.failed)} of {total} cases FAILED (files kept in {work})")
        return 1
    print(f"All {total} cases passed.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
