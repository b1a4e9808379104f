"""Starting, stopping and reaping the session's processes.

Every process starts in its own process group, so stopping it also reaches what it
started (a browser helper, a second launch, a service the bus activated). The test
process becomes a child subreaper, so such orphans are reparented to us rather than
to an init that may never reap them, and are reaped here.
"""

from __future__ import annotations

import ctypes
import os
import select
import shutil
import signal
import subprocess
import threading
import time
from typing import Iterable, Sequence

_PR_SET_CHILD_SUBREAPER = 36


def become_subreaper() -> None:
    """Makes orphaned descendants our children (Linux only; elsewhere a no-op)."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def dies_with_parent(argv: Sequence[str]) -> list[str]:
    """`argv` run so that it is killed when the thread that started it dies.

    A test runner killed outright (a ctest time-out) then leaves no X server or bus behind.
    setpriv (util-linux) sets the signal and execs, so the pid stays the program's own.
    """
    if shutil.which("setpriv") is None:
        return list(argv)
    return ["setpriv", "--pdeathsig", "KILL", "--", *argv]


def _exit_on_signal(signum: int, _frame: object) -> None:
    raise SystemExit(128 + signum)


class TerminationAsExit:
    """While installed, SIGTERM raises SystemExit, so `with` blocks and cleanups still run."""

    def __init__(self) -> None:
        self._installed = False

    def install(self) -> None:
        # Only the main thread may set handlers, and a handler the caller set stays.
        if threading.current_thread() is threading.main_thread() and signal.getsignal(signal.SIGTERM) == signal.SIG_DFL:
            signal.signal(signal.SIGTERM, _exit_on_signal)
            self._installed = True

    def remove(self) -> None:
        if self._installed and signal.getsignal(signal.SIGTERM) is _exit_on_signal:
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
        self._installed = False


def _proc_stat(pid: int) -> tuple[str, int, int] | None:
    """(state, parent pid, process group) of a process, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            text = stat.read().decode("utf-8", "replace")
    except OSError:
        return None
    # The command name is in parentheses and may itself hold spaces and parentheses.
    fields = text[text.rfind(")") + 2 :].split()
    return fields[0], int(fields[1]), int(fields[2])


def _all_pids() -> list[int]:
    return [int(name) for name in os.listdir("/proc") if name.isdigit()]


def group_members(pgid: int) -> list[int]:
    """Pids of the living (not zombie) members of a process group."""
    members = []
    for pid in _all_pids():
        stat = _proc_stat(pid)
        if stat and stat[2] == pgid and stat[0] != "Z":
            members.append(pid)
    return members


def reap_orphans(pgids: Iterable[int], owned: Iterable[int]) -> None:
    """Reaps dead children of ours that belong to our groups but to no Popen of ours.

    A Popen's own pid is left to its Popen, so its exit status stays readable.
    """
    groups = set(pgids)
    skip = set(owned)
    me = os.getpid()
    for pid in _all_pids():
        if pid in skip:
            continue
        stat = _proc_stat(pid)
        if stat and stat[0] == "Z" and stat[1] == me and stat[2] in groups:
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass


def _signal_group(proc: subprocess.Popen, sig: int) -> None:
    try:
        os.killpg(proc.pid, sig)
    except (ProcessLookupError, PermissionError):
        pass


def stop_processes(procs: Sequence[subprocess.Popen], timeout: float, kill_timeout: float = 3.0) -> None:
    """Terminates the processes and their groups; kills what is left after `timeout`.

    Only the groups these processes lead are signalled, never anything by name.
    """
    pgids = [proc.pid for proc in procs]
    owned = set(pgids)

    def settled(deadline: float) -> bool:
        while True:
            for proc in procs:
                proc.poll()
            reap_orphans(pgids, owned)
            alive = any(proc.returncode is None for proc in procs) or any(group_members(g) for g in pgids)
            if not alive:
                return True
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.02)

    for proc in procs:
        _signal_group(proc, signal.SIGTERM)
    if settled(time.monotonic() + timeout):
        return
    for proc in procs:
        _signal_group(proc, signal.SIGKILL)
    settled(time.monotonic() + kill_timeout)


def read_line_from_fd(fd: int, timeout: float, proc: subprocess.Popen, what: str) -> str:
    """Reads one line a child writes to a pipe, as Xvfb does with its display number.

    Fails when the child exits or closes the pipe first, or the time runs out.
    """
    deadline = time.monotonic() + timeout
    data = b""
    while b"\n" not in data:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError(f"timed out after {timeout:g} s waiting for {what}")
        ready, _, _ = select.select([fd], [], [], min(remaining, 0.1))
        if ready:
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            data += chunk
        elif proc.poll() is not None:
            break
    line, newline, _ = data.partition(b"\n")
    if not newline:
        status = proc.poll()
        raise RuntimeError(f"{what}: the process ended (status {status}) before it said it was ready")
    return line.decode("utf-8").strip()
