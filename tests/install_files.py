#!/usr/bin/env python3
"""`cmake --install` into a fresh prefix: the files are the ones
docs/install.md lists, the desktop entry starts the installed pillars in the
installed data folder, the data files are the build's, the documentation is
docs/ as it stands, and an installation moved to another prefix still tells
where its data files are.

Usage: install_files.py BUILD-DIR INSTALL-MD [BINDIR DATADIR MANDIR DOCDIR]

docs/install.md lists the default folders, bin/, share/, share/man/ and
share/doc/pillars/; a build configured with other (relative) ones gives them
as the last arguments.
"""

import configparser
import os
import re
import shutil
import subprocess
import sys
import tempfile


def listed_files(page):
    """The indented block after the line that introduces the installed files."""
    with open(page, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for i, line in enumerate(lines):
        if line.startswith("It installs these files under the prefix"):
            break
    else:
        raise SystemExit(f"{page}: no list of installed files")
    files = []
    for line in lines[i + 1:]:
        if not line.strip():
            if files:
                break
            continue
        if not line.startswith("    "):
            break
        files.append(line.strip())
    return files


def relocated(path, bindir, datadir, mandir, docdir):
    """A path of the list in a build with other folders."""
    for default, folder in (("share/man/", mandir), ("share/doc/pillars/", docdir), ("bin/", bindir),
                            ("share/", datadir)):
        if path.startswith(default):
            return folder + "/" + path[len(default):]
    return path


def installed(prefix):
    found = []
    for root, dirs, names in os.walk(prefix):
        for name in names:
            found.append(os.path.relpath(os.path.join(root, name), prefix))
    return sorted(found)


def main():
    build, page = sys.argv[1], sys.argv[2]
    bindir, datadir, mandir, docdir = (sys.argv[3:7] if len(sys.argv) >= 7
                                       else ("bin", "share", "share/man", "share/doc/pillars"))
    failures = []

    def check(ok, message):
        if not ok:
            failures.append(message)
            print("FAIL  " + message)

    work = tempfile.mkdtemp(prefix="pillars-install-")
    try:
        prefix = os.path.join(work, "prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
        listed = [relocated(f, bindir, datadir, mandir, docdir) for f in listed_files(page)]
        files = installed(prefix)
        check(sorted(listed) == files,
              f"the installed files are not the list of {page}:\n  only installed: "
              + ", ".join(sorted(set(files) - set(listed))) + "\n  only listed: "
              + ", ".join(sorted(set(listed) - set(files))))

        data = os.path.join(prefix, datadir, "pillars")
        for name in ("texlib3.raw", "3.pal"):
            with open(os.path.join(data, name), "rb") as a, open(os.path.join(build, name), "rb") as b:
                check(a.read() == b.read(), f"the installed {name} differs from the build's")

        # Every page of docs/ is installed as it is, with the pictures it shows.
        source_docs = os.path.dirname(os.path.abspath(page))
        doc = os.path.join(prefix, docdir)
        for name in sorted(os.listdir(source_docs)):
            if not name.endswith(".md"):
                continue
            target = os.path.join(doc, name)
            if not os.path.exists(target):
                check(False, f"docs/{name} is not installed")
                continue
            with open(os.path.join(source_docs, name), "rb") as a, open(target, "rb") as b:
                check(a.read() == b.read(), f"the installed {name} differs from docs/{name}")
            with open(target, encoding="utf-8") as f:
                shown = re.findall(r"!\[[^\]]*\]\(([^)\s]+)\)", f.read())
            for picture in shown:
                check(os.path.exists(os.path.join(doc, picture)), f"{name} shows {picture}, which is not installed")

        desktop = [f for f in files if f.startswith(datadir + "/applications/") and f.endswith(".desktop")]
        check(len(desktop) == 1, f"desktop entries: {desktop}")
        if desktop:
            entry = configparser.ConfigParser(interpolation=None)
            entry.optionxform = str
            entry.read(os.path.join(prefix, desktop[0]), encoding="utf-8")
            section = entry["Desktop Entry"]
            check(section.get("Path") == data, f"the entry starts pillars in {section.get('Path')}, not {data}")
            exe = section.get("Exec", "").split()[0] if section.get("Exec") else ""
            check(exe == os.path.join(prefix, bindir, "pillars"), f"the entry runs {exe}")
            icon = section.get("Icon", "")
            check(os.path.exists(os.path.join(prefix, datadir, "icons/hicolor/48x48/apps", icon + ".png")),
                  f"no 48x48 icon named {icon}")
            meta = [f for f in files if f.startswith(datadir + "/metainfo/")]
            check(meta == [f"{datadir}/metainfo/{icon}.metainfo.xml"], f"metainfo: {meta}")

        # The man pages and the help name this prefix's folders.
        with open(os.path.join(prefix, mandir, "man6/pillars.6"), encoding="utf-8") as f:
            check(data in f.read(), "the man page does not name the installed data folder")

        # Moved to another prefix after installing, pillars started in an
        # empty folder still finds its own data files, and runs there.
        moved = os.path.join(work, "moved")
        shutil.move(prefix, moved)
        empty = os.path.join(work, "empty")
        os.mkdir(empty)
        walk = os.path.join(work, "walk.txt")
        with open(walk, "w") as f:
            f.write("esc\nup\n")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_RENDER_DRIVER="software", HOME=empty, XDG_DATA_HOME="",
                   XDG_DATA_DIRS=empty)
        run = subprocess.run([os.path.join(moved, bindir, "pillars"), "--play", walk, "--rate", "1000"], cwd=empty,
                             env=env, capture_output=True, stdin=subprocess.DEVNULL, timeout=60)
        where = os.path.join(moved, datadir, "pillars")
        check(run.returncode == 0, f"pillars in an empty folder: exit code {run.returncode}: {run.stderr!r}")
        said = run.stderr.decode(errors="replace")
        check(said == f"pillars: texlib3.raw and 3.pal are not in this folder: running in {where}\n",
              f"pillars does not say it runs in {where}: {said!r}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        return 1
    print(f"The installed files are the list of {page}.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
