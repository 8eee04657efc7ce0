#!/usr/bin/env python3
"""The Debian package as a distribution and a user meet it: lintian, then
installed with apt-get, the installed programs, desktop entry, metainfo and
man pages, a start from the menu entry on an X display, and a purge that
leaves nothing behind.

Usage: package_tests.py DEB BUILD-DIR

DEB is pillars_VERSION_ARCH.deb; BUILD-DIR a build of the same tree (with
pillars, pillars-snap and the data files) to compare with. Installs and
purges the package, so it needs root (or sudo), and refuses to run when
pillars is installed already. Prints PASS or FAIL for each case and exits
non-zero if any failed.
"""

import configparser
import fnmatch
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from harness import Cases, Failure, check, start_xvfb

ENV = dict(os.environ, LC_ALL="C.UTF-8", DEBIAN_FRONTEND="noninteractive")
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")
SUDO = [] if os.geteuid() == 0 else ["sudo"]


def run(args, timeout=600, **kwargs):
    kwargs.setdefault("env", ENV)
    return subprocess.run(args, timeout=timeout, capture_output=True, text=True, **kwargs)


def package_status():
    result = run(["dpkg-query", "-W", "-f=${Status}", "pillars"])
    return result.stdout.strip() if result.returncode == 0 else "not known"


class Context(Cases):
    def __init__(self, deb, build, work):
        super().__init__()
        self.deb, self.build, self.work = deb, build, work
        self.files = []        # the package's files, as installed
        self.new_dirs = []     # its folders that were not there before

    def installed(self, suffix):
        return [f for f in self.files if f.endswith(suffix)]


def lintian(ctx):
    result = run(["lintian", "--fail-on", "error,warning", "--display-info", "--show-overrides", ctx.deb])
    tags = [line for line in result.stdout.splitlines() if re.match(r"^[EWIPXO]: ", line)]
    for line in tags:
        print("      " + line)
    check(result.returncode == 0, f"lintian failed (exit code {result.returncode}): {result.stderr.strip()}")
    check(not any(line[0] in "EW" for line in tags), "lintian reports errors or warnings")


def install(ctx):
    listing = run(["dpkg-deb", "-c", ctx.deb])
    check(listing.returncode == 0, "cannot read the package: " + listing.stderr)
    contents = listing.stdout.splitlines()
    dirs = [line.split()[-1].lstrip(".").rstrip("/") for line in contents if line.startswith("d")]
    ctx.new_dirs = [d for d in dirs if d and not os.path.isdir(d)]
    folder, name = os.path.split(ctx.deb)
    result = run(SUDO + ["apt-get", "install", "-y", "-q", "--no-install-recommends",
                         "-o", "DPkg::Lock::Timeout=600", "./" + name], cwd=folder)
    check(result.returncode == 0, "apt-get install failed:\n" + result.stdout[-2000:] + result.stderr[-2000:])
    check(package_status() == "install ok installed", f"the package is {package_status()}")
    ctx.files = [f for f in run(["dpkg", "-L", "pillars"]).stdout.splitlines() if os.path.isfile(f)]
    check(ctx.files, "dpkg lists no files of the package")


def versions(ctx):
    version = run(["dpkg-query", "-W", "-f=${Version}", "pillars"]).stdout.strip()
    built = run([os.path.join(ctx.build, "pillars"), "--version"]).stdout
    check(built == f"pillars {version}\n", f"the build tree's pillars says {built!r}, the package is {version}")
    for program in ("pillars", "pillars-snap", "pillars-level", "pillars-make-assets", "pillars-textures"):
        result = run([f"/usr/games/{program}", "--version"])
        check(result.returncode == 0 and result.stdout == f"{program} {version}\n",
              f"/usr/games/{program} --version: {result.stdout!r} (exit code {result.returncode})")


def same_frames(ctx):
    keys = "right*14 up*30 left*40 down*10"
    frames = 1 + 14 + 30 + 40 + 10
    sums = {}
    for where, snap in (("installed", "/usr/games/pillars-snap"),
                        ("build", os.path.join(ctx.build, "pillars-snap"))):
        folder = "/usr/share/pillars" if where == "installed" else ctx.build
        path = os.path.join(ctx.work, where + ".sums")
        result = run([snap, "--keys", keys, "--sums", path], cwd=folder, stdin=subprocess.DEVNULL)
        check(result.returncode == 0, f"{where} pillars-snap: exit code {result.returncode}: {result.stderr}")
        with open(path) as f:
            sums[where] = f.read()
    first = sums["installed"].split("\n", 1)[0]
    print(f"      first frame: {first}")
    check(sums["installed"].count("\n") == frames, "not one checksum per frame")
    check(sums["installed"] == sums["build"], "the installed pillars-snap draws other frames than the build tree's")
    for name in ("texlib3.raw", "3.pal"):
        with open(f"/usr/share/pillars/{name}", "rb") as a, open(os.path.join(ctx.build, name), "rb") as b:
            check(a.read() == b.read(), f"the installed {name} is not the build's")


def same_maps(ctx):
    """The installed pillars-snap draws the build tree's maps, byte for byte, in the font of fonts-dejavu-core
    that the package links to, and says nothing about it."""
    for name in ("DejaVuSans.ttf", "DejaVuSans-Bold.ttf"):
        link = f"/usr/share/pillars/{name}"
        check(os.path.islink(link) and os.path.realpath(link) == f"/usr/share/fonts/truetype/dejavu/{name}",
              f"{link} is not a link to fonts-dejavu-core's {name}")
    maps = {}
    for where, snap in (("installed", "/usr/games/pillars-snap"),
                        ("build", os.path.join(ctx.build, "pillars-snap"))):
        folder = os.path.join(ctx.work, where + "-maps")
        result = run([snap, "--keys", "right*14 up*3", "--map", folder], cwd=ctx.build, stdin=subprocess.DEVNULL)
        check(result.returncode == 0 and result.stderr == "",
              f"{where} pillars-snap --map: exit code {result.returncode}: {result.stderr}")
        with open(os.path.join(folder, "map-0017.png"), "rb") as f:
            maps[where] = f.read()
    check(maps["installed"] == maps["build"], "the installed pillars-snap draws another map than the build tree's")


def installed_levels(ctx):
    """Our levels are in /usr/share/pillars/levels: the installed
    pillars-level lists them from an empty folder, and the installed
    pillars-snap walks one by its name as the build tree's does."""
    empty = os.path.join(ctx.work, "levels-empty")
    os.makedirs(empty, exist_ok=True)
    env = dict(ENV, HOME=empty, XDG_DATA_HOME=empty)
    listed = run(["/usr/games/pillars-level", "list"], cwd=empty, env=env)
    check(listed.returncode == 0, f"pillars-level list: exit code {listed.returncode}: {listed.stderr}")
    check(listed.stdout == "gallery\nhall\nmaze\n", f"pillars-level list: {listed.stdout!r}")
    for name in ("gallery", "hall", "maze"):
        with open(f"/usr/share/pillars/levels/{name}.level", "rb") as a, \
                open(os.path.join(ctx.build, "levels", name + ".level"), "rb") as b:
            check(a.read() == b.read(), f"the installed {name}.level is not the build's")
    sums = {}
    for where, snap, folder in (("installed", "/usr/games/pillars-snap", empty),
                                ("build", os.path.join(ctx.build, "pillars-snap"), ctx.build)):
        path = os.path.join(ctx.work, where + "-hall.sums")
        result = run([snap, "--level", "hall", "--keys", "up*10 left*5", "--sums", path], cwd=folder, env=env,
                     stdin=subprocess.DEVNULL)
        check(result.returncode == 0, f"{where} pillars-snap --level hall: exit code {result.returncode}: "
                                      f"{result.stderr}")
        with open(path) as f:
            sums[where] = f.read()
    check(sums["installed"] == sums["build"], "the installed hall draws other frames than the build tree's")


def missing_data_hint(ctx):
    """Started in an empty folder, the installed pillars runs in /usr/share/pillars and says so; with a folder
    of its own that lacks the files, the report, what it was and where the files are."""
    empty = os.path.join(ctx.work, "empty")
    os.makedirs(empty, exist_ok=True)
    walk = os.path.join(ctx.work, "walk.txt")
    with open(walk, "w") as f:
        f.write("esc\nup\n")
    env = dict(ENV, SDL_VIDEODRIVER="dummy", SDL_RENDER_DRIVER="software", HOME=empty, XDG_DATA_HOME="")
    env.pop("XDG_DATA_DIRS", None)
    result = subprocess.run(["/usr/games/pillars", "--play", walk, "--rate", "1000"], cwd=empty, env=env,
                            capture_output=True, stdin=subprocess.DEVNULL, timeout=60)
    check(result.returncode == 0, f"exit code {result.returncode}: {result.stderr!r}")
    expected = "pillars: texlib3.raw and 3.pal are not in this folder: running in /usr/share/pillars\n"
    check(result.stderr.decode() == expected, f"standard error: {result.stderr.decode()!r}")
    result = subprocess.run(["/usr/games/pillars", "--data", empty], cwd=empty, env=env, capture_output=True,
                            stdin=subprocess.DEVNULL, timeout=60)
    check(result.returncode == 2, f"exit code {result.returncode}")
    check(re.fullmatch(rb"Runtime error 2 at 0x[0-9A-F]{8}\r\n(  0x[0-9A-F]{8}\r\n)*\r\n", result.stdout),
          f"standard output: {result.stdout!r}")
    expected = ("pillars: that was the program's report of a refused file operation (error 2: file not found)\n"
                "pillars: texlib3.raw and 3.pal are missing; the data files are in /usr/share/pillars: "
                "start it there with \"/usr/games/pillars --data /usr/share/pillars\"\n")
    check(result.stderr.decode() == expected, f"standard error: {result.stderr.decode()!r}")


def snap_missing_data_hint(ctx):
    """Started in an empty folder, the installed pillars-snap runs in /usr/share/pillars as pillars does and
    draws the build tree's frames; with a folder of its own that lacks the files, the report, what it was and
    where the files are, and no empty folder for the pictures left behind."""
    empty = os.path.join(ctx.work, "empty-snap")
    os.makedirs(empty, exist_ok=True)
    env = dict(ENV, HOME=empty, XDG_DATA_HOME="")
    env.pop("XDG_DATA_DIRS", None)
    keys = "right*3 up*5"
    sums = {}
    for where, snap, folder in (("installed", "/usr/games/pillars-snap", empty),
                                ("build", os.path.join(ctx.build, "pillars-snap"), ctx.build)):
        path = os.path.join(ctx.work, where + "-snap.sums")
        result = subprocess.run([snap, "--keys", keys, "--sums", path], cwd=folder, env=env, capture_output=True,
                                stdin=subprocess.DEVNULL, timeout=60)
        check(result.returncode == 0, f"{where} pillars-snap: exit code {result.returncode}: {result.stderr!r}")
        if where == "installed":
            expected = "pillars-snap: texlib3.raw and 3.pal are not in this folder: running in /usr/share/pillars\n"
            check(result.stderr.decode() == expected, f"standard error: {result.stderr.decode()!r}")
        with open(path) as f:
            sums[where] = f.read()
    check(sums["installed"] == sums["build"], "pillars-snap run from another folder draws other frames")
    result = subprocess.run(["/usr/games/pillars-snap", "--data", empty, "--png", "shots"], cwd=empty, env=env,
                            capture_output=True, stdin=subprocess.DEVNULL, timeout=60)
    check(result.returncode == 2, f"exit code {result.returncode}")
    check(re.fullmatch(rb"Runtime error 2 at 0x[0-9A-F]{8}\r\n(  0x[0-9A-F]{8}\r\n)*\r\n", result.stdout),
          f"standard output: {result.stdout!r}")
    expected = ("pillars-snap: that was the program's report of a refused file operation (error 2: file not found)\n"
                "pillars-snap: texlib3.raw and 3.pal are missing; the data files are in /usr/share/pillars: "
                "start it there with \"/usr/games/pillars-snap --data /usr/share/pillars\"\n")
    check(result.stderr.decode() == expected, f"standard error: {result.stderr.decode()!r}")
    check(not os.path.exists(os.path.join(empty, "shots")), "the folder for the pictures is left behind")


def desktop_entry(ctx):
    entries = ctx.installed(".desktop")
    check(len(entries) == 1 and entries[0].startswith("/usr/share/applications/"), f"desktop entries: {entries}")
    result = run(["desktop-file-validate", entries[0]])
    check(result.returncode == 0 and not result.stdout.strip() and not result.stderr.strip(),
          "desktop-file-validate: " + (result.stdout + result.stderr).strip())
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(entries[0], encoding="utf-8")
    section = entry["Desktop Entry"]
    check(section.get("Exec") == "/usr/games/pillars", f"Exec={section.get('Exec')}")
    check(section.get("Path") == "/usr/share/pillars", f"Path={section.get('Path')}")
    icon = section.get("Icon")
    sizes = [f for f in ctx.files if re.fullmatch(rf"/usr/share/icons/hicolor/(\d+)x\1/apps/{re.escape(icon)}\.png", f)]
    check(len(sizes) >= 4, f"icons named {icon}: {sizes}")


def metainfo(ctx):
    files = ctx.installed(".metainfo.xml")
    check(len(files) == 1 and files[0].startswith("/usr/share/metainfo/"), f"metainfo files: {files}")
    result = run(["appstreamcli", "validate", "--no-net", "--pedantic", files[0]])
    output = (result.stdout + result.stderr).strip()
    check(result.returncode == 0, "appstreamcli validate: " + output)
    check(not re.search(r"^[EW]: ", output, re.M), "appstreamcli validate: " + output)
    with open(files[0], encoding="utf-8") as f:
        text = f.read()
    check("<caption>" in text and "<description>" in text, "no screenshot caption or no description")


def excluded_by_dpkg(path):
    """dpkg's path-exclude settings (minimal images drop man pages)."""
    rules = []
    for folder in ("/etc/dpkg/dpkg.cfg.d",):
        if os.path.isdir(folder):
            for name in sorted(os.listdir(folder)):
                with open(os.path.join(folder, name), errors="replace") as f:
                    rules += [line.split("=", 1) for line in f.read().split("\n") if "=" in line]
    excluded = False
    for kind, pattern in rules:
        if fnmatch.fnmatch(path, pattern.strip()):
            excluded = kind.strip() == "path-exclude"
    return excluded


def man_pages(ctx):
    pages = [line.split()[-1].lstrip(".") for line in run(["dpkg-deb", "-c", ctx.deb]).stdout.splitlines()
             if "/usr/share/man/man6/" in line and line.endswith(".6.gz")]
    check(sorted(os.path.basename(p) for p in pages) ==
          ["pillars-level.6.gz", "pillars-make-assets.6.gz", "pillars-snap.6.gz", "pillars-textures.6.gz",
           "pillars.6.gz"],
          f"man pages: {pages}")
    extracted = None
    for page in pages:
        path = page
        if not os.path.exists(path):
            check(excluded_by_dpkg(path), f"{path} is in the package but was not installed")
            if not extracted:
                extracted = os.path.join(ctx.work, "extracted")
                run(["dpkg-deb", "-x", ctx.deb, extracted])
            path = extracted + page
            print(f"      {page} is left out by dpkg's path-exclude; checked from the package")
        result = run(["man", "--warnings", "-l", path], env=dict(ENV, MANWIDTH="80"))
        check(result.returncode == 0, f"man -l {page}: exit code {result.returncode}")
        check(not result.stderr.strip(), f"man --warnings -l {page}: {result.stderr.strip()}")
        name = os.path.basename(page)[:-len(".6.gz")]
        check(name in result.stdout and "SYNOPSIS" in result.stdout, f"{page} renders no page of {name}")
        if os.path.exists(page):
            where = run(["man", "-w", "6", name]).stdout.strip()
            check(where == page, f"man 6 {name} finds {where!r}")


def documentation(ctx):
    """The package's /usr/share/doc/pillars holds the README and every page of
    docs/ as it stands (compressed or not, as debhelper leaves it), with the
    pictures the pages show. Read from the package, since minimal images keep
    dpkg from installing documentation."""
    extracted = os.path.join(ctx.work, "doc")
    result = run(["dpkg-deb", "-x", ctx.deb, extracted])
    check(result.returncode == 0, "dpkg-deb -x: " + result.stderr)
    folder = os.path.join(extracted, "usr/share/doc/pillars")

    def text_of(name):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                return f.read()
        if os.path.exists(path + ".gz"):
            with gzip.open(path + ".gz") as f:
                return f.read()
        return None

    check(text_of("README.md") is not None, "no README.md in /usr/share/doc/pillars")
    pages = sorted(name for name in os.listdir(DOCS) if name.endswith(".md"))
    check(pages, "no pages in docs/")
    for name in pages:
        shipped = text_of(name)
        with open(os.path.join(DOCS, name), "rb") as f:
            source = f.read()
        check(shipped == source, f"/usr/share/doc/pillars/{name} is "
              + ("missing" if shipped is None else "not docs/" + name))
        for picture in re.findall(rb"!\[[^\]]*\]\(([^)\s]+)\)", source):
            check(os.path.exists(os.path.join(folder, picture.decode())),
                  f"{name} shows {picture.decode()}, which is not in the package")


# ---- A start from the menu entry, on an X display ------------------------------

def rgb_of(source_args, data=None):
    result = subprocess.run(["/usr/bin/convert", *source_args, "rgb:-"], input=data, capture_output=True, timeout=60)
    check(result.returncode == 0, "convert: " + result.stderr.decode(errors="replace"))
    return result.stdout


def menu_start(ctx):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(ctx.installed(".desktop")[0], encoding="utf-8")
    section = entry["Desktop Entry"]
    frames = os.path.join(ctx.work, "frames")
    result = run(["/usr/games/pillars-snap", "--keys", "esc", "--png", frames], cwd="/usr/share/pillars")
    check(result.returncode == 0, "pillars-snap: " + result.stderr)
    expected = rgb_of([os.path.join(frames, "frame-0000.png")])

    xvfb, display = start_xvfb(1024, 768)
    proc = None
    try:
        env = {k: v for k, v in ENV.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        env.update(DISPLAY=display, SDL_RENDER_DRIVER="software")
        options = [o for o in env.get("ASAN_OPTIONS", "").split(":") if o]
        env["ASAN_OPTIONS"] = ":".join(options + ["detect_leaks=0"])
        # As a desktop starts it: the Exec line (it has no field codes) in
        # the Path folder, from the home folder with no terminal.
        proc = subprocess.Popen(section["Exec"].split(), cwd=section["Path"], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        found = run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(proc.pid)], env=env, timeout=30)
        check(found.returncode == 0 and found.stdout.split(), "no window appeared")
        wid = found.stdout.split()[0]
        # The hint of the keys is over the first frame for its first
        # seconds; then the window shows the frame alone.
        shown = b""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            shot = subprocess.run(["xwd", "-id", wid, "-silent"], env=env, capture_output=True, timeout=20)
            if shot.returncode == 0 and shot.stdout:
                shown = rgb_of(["xwd:-"], shot.stdout)
                if shown == expected:
                    break
            time.sleep(0.2)
        check(shown == expected, "the window does not show the first frame of the installed data files")
        run(["xdotool", "key", "Escape"], env=env)
        out, err = proc.communicate(timeout=20)
        check(proc.returncode == 0, f"exit code {proc.returncode}; standard error: {err.decode(errors='replace')}")
        check(out == b"", f"standard output: {out!r}")
    finally:
        if proc and proc.poll() is None:
            proc.kill()
            proc.wait()
        xvfb.terminate()
        xvfb.wait(timeout=10)


def purge(ctx):
    result = run(SUDO + ["apt-get", "purge", "-y", "-q", "-o", "DPkg::Lock::Timeout=600", "pillars"])
    check(result.returncode == 0, "apt-get purge failed:\n" + result.stdout[-2000:] + result.stderr[-2000:])
    check(package_status() in ("not known", "unknown ok not-installed"), f"the package is {package_status()}")
    left = [f for f in ctx.files if os.path.lexists(f)] + [d for d in ctx.new_dirs if os.path.lexists(d)]
    check(not left, "left behind: " + ", ".join(left))


def main():
    deb, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if package_status() != "not known" and not package_status().endswith("not-installed"):
        print(f"FAIL  setup: the package pillars is on this machine already ({package_status()}); "
              "this check installs and purges it")
        return 1
    work = tempfile.mkdtemp(prefix="pillars-package-")
    os.chmod(work, 0o755)
    ctx = Context(deb, build, work)
    try:
        ctx.case("lintian: no errors, no warnings", lambda: lintian(ctx))
        ctx.case("apt-get install ./" + os.path.basename(deb), lambda: install(ctx))
        if package_status() == "install ok installed":
            ctx.case("--version of each installed program is the package's", lambda: versions(ctx))
            ctx.case("installed pillars-snap in /usr/share/pillars draws the build tree's frames",
                     lambda: same_frames(ctx))
            ctx.case("installed pillars-snap draws the build tree's maps, in fonts-dejavu-core's font",
                     lambda: same_maps(ctx))
            ctx.case("installed pillars in an empty folder runs in /usr/share/pillars; --data with no files: the hint",
                     lambda: missing_data_hint(ctx))
            ctx.case("installed pillars-snap in an empty folder runs in /usr/share/pillars; --data with no files: "
                     "the hint, and no folder left", lambda: snap_missing_data_hint(ctx))
            ctx.case("pillars-level lists our levels from /usr/share/pillars/levels; pillars-snap walks one by its "
                     "name", lambda: installed_levels(ctx))
            ctx.case("desktop-file-validate passes on the installed entry", lambda: desktop_entry(ctx))
            ctx.case("appstreamcli validate --no-net passes on the installed metainfo", lambda: metainfo(ctx))
            ctx.case("man --warnings -l renders each man page clean", lambda: man_pages(ctx))
            ctx.case("/usr/share/doc/pillars holds the README, the pages of docs/ and their pictures",
                     lambda: documentation(ctx))
            ctx.case("the menu entry starts pillars in its data folder on an X display", lambda: menu_start(ctx))
    finally:
        if not package_status().endswith("not-installed") and package_status() != "not known":
            ctx.case("apt-get purge leaves none of the package's files behind", lambda: purge(ctx))
        shutil.rmtree(work, ignore_errors=True)
    total = ctx.passed + len(ctx.failed)
    if ctx.failed:
        print(f"{len(ctx.failed)} of {total} package cases FAILED")
        return 1
    print(f"All {total} package cases passed.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
