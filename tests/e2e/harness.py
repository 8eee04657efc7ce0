"""What the end-to-end scripts share: a failed check, the cases run one by
one with PASS or FAIL printed for each, and a virtual X display."""

import os
import select
import subprocess
import time


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Cases:
    """Runs each case, prints how it went, and keeps count."""

    def __init__(self):
        self.failed = []
        self.passed = 0

    def case(self, name, body):
        try:
            body()
        except Failure as e:
            print(f"FAIL  {name}: {e}", flush=True)
            self.failed.append(name)
        except (subprocess.SubprocessError, OSError) as e:
            print(f"FAIL  {name}: {type(e).__name__}: {e}", flush=True)
            self.failed.append(name)
        else:
            print(f"PASS  {name}", flush=True)
            self.passed += 1


def start_xvfb(width, height, start=subprocess.Popen):
    """Xvfb with one screen of width x height, started with start (which
    takes Popen's arguments); gives the process and its display name, once
    the server has said which display it took."""
    read_end, write_end = os.pipe()
    proc = start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
                 pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], 1)
        if ready:
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        proc.kill()
        proc.wait()
        raise Failure("Xvfb did not start")
    return proc, ":" + number.decode().strip()
