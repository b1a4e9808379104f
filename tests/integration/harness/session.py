"""A hermetic desktop session: a private X server, window manager, tray, session bus and home.

    with HermeticSession() as session:
        shell = session.spawn([executable])
        window = session.x11.wait_for_window("Quorvelle")
        ...

Nothing of the caller's desktop leaks in: the environment is built from scratch, the
bus is our own dbus-daemon (never X11 autolaunch), HOME and the XDG folders live in a
temporary root that is removed with everything started in it, even when a test fails.
"""

from __future__ import annotations

import os
import pwd
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import IO, Any, Callable, Mapping, Sequence

import dbus.bus

from . import notifications as notify
from .processes import TerminationAsExit, become_subreaper, dies_with_parent, read_line_from_fd, stop_processes
from .waiting import WaitTimeout, wait_until
from .x11 import X11, X11Error

SYSTEM_PYTHON = "/usr/bin/python3"  # the interpreter with the dbus and gi modules
FAKE_NOTIFYD = Path(__file__).with_name("fake_notifyd.py")
FAKE_WATCHER = Path(__file__).with_name("fake_watcher.py")
TRAY_SELECTION = "_NET_SYSTEM_TRAY_S0"
TRAYER = [
    "trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
    "--height", "32", "--SetDockType", "true", "--transparent", "false",
]  # fmt: skip
KEEP_ROOT_VARIABLE = "QUORVELLE_KEEP_SESSION"  # set to 1 to keep the root (and its logs) for a look


class SessionError(RuntimeError):
    """The session could not start, or was asked for something it does not have."""


class HermeticSession:
    """Context manager owning the session's processes and its temporary root."""

    def __init__(
        self,
        *,
        notifications: bool = True,
        tray: bool = True,
        watcher: bool = False,
        wayland: bool = False,
        screen: tuple[int, int] = (1600, 1000),
        env: Mapping[str, str] | None = None,
        # A ceiling for each of the session's programs to come up: Xvfb alone took more than 15 s on
        # two busy cores.
        start_timeout: float = 60.0,
        stop_timeout: float = 3.0,
    ) -> None:
        self._with_notifications = notifications
        self._with_tray = tray
        self._with_watcher = watcher
        self.wayland = wayland
        self._watcher: subprocess.Popen | None = None
        self._screen = screen
        self._extra_env = dict(env or {})
        self._start_timeout = start_timeout
        self.stop_timeout = stop_timeout
        self._env: dict[str, str] = {}
        self._root: Path | None = None
        self._services: list[tuple[str, subprocess.Popen]] = []  # in start order
        self._children: list[subprocess.Popen] = []
        self._logs: dict[int, Path] = {}
        self._bus_connection: dbus.bus.BusConnection | None = None
        self._x11: X11 | None = None
        self._termination = TerminationAsExit()
        self.display = ""
        self.bus_address = ""
        self.tray_window = 0

    # Life cycle.

    def __enter__(self) -> "HermeticSession":
        self.start()
        return self

    def __exit__(self, exc_type: object, exc: object, traceback: object) -> None:
        if exc_type is not None and self._root is not None:
            print(self.diagnostics(), file=sys.stderr)
        self.close()

    def start(self) -> None:
        if self._root is not None:
            raise SessionError("the session has already started")
        become_subreaper()
        self._termination.install()
        self._root = Path(tempfile.mkdtemp(prefix="quorvelle-session-"))
        try:
            self._make_folders()
            if self.wayland:
                self._start_compositor()
                self._start_bus()
            else:
                self._start_x_server()
                self._start_bus()
                # The tray comes before the window manager: openbox can miss a window mapped while
                # it is still starting, but always adopts the windows already shown when it starts.
                if self._with_tray:
                    self._start_tray()
                self._start_window_manager()
            if self._with_notifications:
                self._start_notification_server()
            if self._with_watcher:
                self.start_watcher()
        except BaseException as error:
            diagnostics = self.diagnostics()
            self.close()
            if isinstance(error, SessionError):
                raise SessionError(f"{error}\n{diagnostics}") from None
            raise

    def close(self) -> None:
        """Stops the test's processes first, then the session's in reverse order, then removes the root."""
        try:
            if self._bus_connection is not None:
                self._bus_connection.close()
                self._bus_connection = None
            if self._children:
                stop_processes(list(reversed(self._children)), self.stop_timeout)
            for _, proc in reversed(self._services):
                stop_processes([proc], self.stop_timeout)
        finally:
            self._children.clear()
            self._services.clear()
            self._termination.remove()
            root, self._root = self._root, None
            if root is not None:
                if os.environ.get(KEEP_ROOT_VARIABLE) == "1":
                    print(f"session root kept at {root}", file=sys.stderr)
                else:
                    shutil.rmtree(root, ignore_errors=True)

    # Where things are.

    @property
    def root(self) -> Path:
        if self._root is None:
            raise SessionError("the session is not running")
        return self._root

    @property
    def home(self) -> Path:
        return self.root / "home"

    @property
    def runtime_dir(self) -> Path:
        return self.root / "runtime"

    @property
    def config_home(self) -> Path:
        return self.home / ".config"

    @property
    def data_home(self) -> Path:
        return self.home / ".local" / "share"

    @property
    def cache_home(self) -> Path:
        return self.home / ".cache"

    @property
    def state_home(self) -> Path:
        return self.home / ".local" / "state"

    @property
    def log_dir(self) -> Path:
        return self.root / "logs"

    @property
    def notification_log(self) -> Path:
        return self.log_dir / "notifications.jsonl"

    @property
    def watcher_log(self) -> Path:
        return self.log_dir / "status-items.jsonl"

    @property
    def env(self) -> dict[str, str]:
        """The environment to start programs in this session with (a copy)."""
        return dict(self._env)

    @property
    def x11(self) -> X11:
        if self._x11 is None:
            raise SessionError("the session has no display yet")
        return self._x11

    # Programs in the session.

    def spawn(
        self,
        argv: Sequence[str],
        *,
        env: Mapping[str, str | None] | None = None,
        cwd: str | os.PathLike[str] | None = None,
        log_name: str | None = None,
        **popen: Any,
    ) -> subprocess.Popen:
        """Starts a program in the session, in its own process group, and remembers it.

        `env` adds to the session's environment (None removes a variable). Output not
        redirected by the caller goes to a log file; `output(proc)` reads it.
        """
        proc = self._launch(log_name or Path(argv[0]).name, argv, self._child_env(env), cwd, popen)
        self._children.append(proc)
        return proc

    def run(
        self,
        argv: Sequence[str],
        *,
        timeout: float = 30.0,
        input: str | None = None,
        env: Mapping[str, str | None] | None = None,
        cwd: str | os.PathLike[str] | None = None,
    ) -> subprocess.CompletedProcess:
        """Runs a program in the session to its end; returns its exit code and output."""
        proc = self.spawn(
            argv,
            env=env,
            cwd=cwd,
            stdin=subprocess.PIPE if input is not None else subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
        try:
            stdout, stderr = proc.communicate(input, timeout=timeout)
        except subprocess.TimeoutExpired:
            self.stop(proc)
            proc.communicate()
            raise WaitTimeout(f"{' '.join(argv)} did not end within {timeout:g} s") from None
        return subprocess.CompletedProcess(list(argv), proc.returncode, stdout, stderr)

    def wait(self, proc: subprocess.Popen, timeout: float = 10.0) -> int:
        """Waits for a program to end and returns its exit code (negative: killed by that signal)."""
        try:
            return proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise WaitTimeout(f"{' '.join(map(str, proc.args))} did not end within {timeout:g} s") from None

    def stop(self, proc: subprocess.Popen, timeout: float | None = None) -> int | None:
        """Terminates a program and its group, kills it after `timeout`, returns its status."""
        stop_processes([proc], self.stop_timeout if timeout is None else timeout)
        return proc.returncode

    def wait_for_window(self, title: str, proc: subprocess.Popen | None = None, timeout: float = 30.0) -> int:
        """Waits for `proc`'s window titled exactly `title`; fails at once, with its output, if `proc` ends."""

        def found() -> list[int]:
            if proc is not None and proc.poll() is not None:
                output = self.output(proc)[-2000:] if proc.pid in self._logs else ""
                ended = f"{proc.args[0]} ended with status {proc.returncode} before showing {title!r}"
                raise SessionError(f"{ended}\n{output}")
            return self.x11.find_windows(title, None if proc is None else proc.pid)

        return wait_until(found, timeout, f"a window titled {title!r}")[0]

    def output(self, proc: subprocess.Popen) -> str:
        """What a spawned program wrote to its log file so far."""
        path = self._logs.get(proc.pid)
        if path is None:
            raise SessionError(f"process {proc.pid} has no log file (its output was redirected)")
        return path.read_text(encoding="utf-8", errors="replace")

    # The session bus and the notification server.

    def bus(self) -> dbus.bus.BusConnection:
        """A connection of ours to the session bus (dbus-python, no main loop)."""
        if self._bus_connection is None:
            self._bus_connection = dbus.bus.BusConnection(self.bus_address)
        return self._bus_connection

    def name_has_owner(self, name: str) -> bool:
        return bool(self.bus().name_has_owner(name))

    def _require_notifications(self) -> None:
        if not self._with_notifications:
            raise SessionError("this session was started without a notification server")

    def _notification_control(self) -> notify.NotificationControl:
        self._require_notifications()
        return notify.NotificationControl(self.bus())

    def notifications(self) -> list[notify.Notification]:
        """Every notification the server was sent, oldest first."""
        self._require_notifications()
        return notify.read_notifications(str(self.notification_log))

    def wait_for_notification(
        self, where: Callable[[notify.Notification], bool] | None = None, timeout: float = 30.0
    ) -> notify.Notification:
        """Waits for a (matching) notification and returns the first one."""

        def found() -> list[notify.Notification]:
            return [n for n in self.notifications() if where is None or where(n)]

        return wait_until(found, timeout, "a notification")[0]

    def click_notification(self, notification_id: int, action: str = "default") -> None:
        """Clicks a notification as a user would: its sender gets ActionInvoked for `action`."""
        self._notification_control().invoke(notification_id, action)

    def close_notification(self, notification_id: int, reason: int = notify.DISMISSED) -> None:
        self._notification_control().close(notification_id, reason)

    def notification_server(self) -> notify.NotificationControl:
        """The server's own calls (capabilities, information, open ids)."""
        return self._notification_control()

    # The status-item watcher (the panel side of StatusNotifierItem).

    def start_watcher(self) -> None:
        """Puts a watcher on the bus; items that watch for one register with it."""
        if self._watcher is not None and self._watcher.poll() is None:
            raise SessionError("a watcher is already running")
        self._read_ready_line(
            "fake_watcher",
            [SYSTEM_PYTHON, str(FAKE_WATCHER), "--log", str(self.watcher_log)],
            self._env,
            lambda fd: ["--ready-fd", str(fd)],
        )
        self._watcher = self._services[-1][1]

    def stop_watcher(self) -> None:
        """Takes the watcher off the bus, as when a panel ends."""
        if self._watcher is None:
            raise SessionError("no watcher is running")
        stop_processes([self._watcher], self.stop_timeout)
        self._services = [(name, proc) for name, proc in self._services if proc is not self._watcher]
        self._watcher = None

    def status_item_registrations(self) -> list[dict[str, str]]:
        """Every registration the watchers took, oldest first: service, path and sender."""
        return [event for event in notify.read_events(str(self.watcher_log)) if event["event"] == "registered"]

    def wait_for_status_item(self, count: int = 1, timeout: float = 20.0) -> dict[str, str]:
        """Waits for the `count`-th registration and returns it."""

        def registered() -> list[dict[str, str]]:
            found = self.status_item_registrations()
            return found[count - 1 :] if len(found) >= count else []

        return wait_until(registered, timeout, f"registration {count} of a status item")[0]

    # Diagnostics.

    def diagnostics(self, lines: int = 15) -> str:
        """The last lines of every log in the session, for a failure's report."""
        if self._root is None or not self.log_dir.is_dir():
            return ""
        parts = []
        for path in sorted(self.log_dir.glob("*.log")):
            tail = path.read_text(encoding="utf-8", errors="replace").splitlines()[-lines:]
            parts.append(f"--- {path.name}" + ("".join(f"\n{line}" for line in tail) if tail else " (empty)"))
        return "\n".join(parts)

    # Starting the session.

    def _make_folders(self) -> None:
        for folder in (self.home, self.config_home, self.data_home, self.cache_home, self.state_home, self.log_dir):
            folder.mkdir(parents=True, exist_ok=True)
        (self.root / "tmp").mkdir()
        self.runtime_dir.mkdir(mode=0o700)
        os.chmod(self.runtime_dir, 0o700)  # mkdir's mode is cut by the umask
        user = pwd.getpwuid(os.getuid()).pw_name
        self._env = {
            "PATH": os.environ.get("PATH", "/usr/local/bin:/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "USER": user,
            "LOGNAME": user,
            "SHELL": "/bin/sh",
            "HOME": str(self.home),
            "TMPDIR": str(self.root / "tmp"),
            "XDG_RUNTIME_DIR": str(self.runtime_dir),
            "XDG_CONFIG_HOME": str(self.config_home),
            "XDG_DATA_HOME": str(self.data_home),
            "XDG_CACHE_HOME": str(self.cache_home),
            "XDG_STATE_HOME": str(self.state_home),
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "XDG_CONFIG_DIRS": "/etc/xdg",
            "XDG_SESSION_TYPE": "x11",
            "GDK_BACKEND": "x11",
            # The accessibility bus would be one more daemon started behind our back.
            "NO_AT_BRIDGE": "1",
            **self._extra_env,
        }

    def _child_env(self, env: Mapping[str, str | None] | None) -> dict[str, str]:
        merged: dict[str, str | None] = {**self._env, **(env or {})}
        return {key: value for key, value in merged.items() if value is not None}

    def _launch(
        self,
        name: str,
        argv: Sequence[str],
        env: Mapping[str, str],
        cwd: str | os.PathLike[str] | None = None,
        popen: Mapping[str, Any] | None = None,
    ) -> subprocess.Popen:
        options = dict(popen or {})
        log: IO[bytes] | None = None
        if options.get("stdout") is None or options.get("stderr") is None:
            path = self.log_dir / f"{name}.log"
            counter = 1
            while path.exists():
                counter += 1
                path = self.log_dir / f"{name}-{counter}.log"
            log = open(path, "wb")
            if options.get("stdout") is None:
                options["stdout"] = log
            if options.get("stderr") is None:
                options["stderr"] = subprocess.STDOUT if options["stdout"] is log else log
        options.setdefault("stdin", subprocess.DEVNULL)
        try:
            proc = subprocess.Popen(
                list(argv), env=dict(env), cwd=cwd or self.home, start_new_session=True, **options
            )
        finally:
            if log is not None:
                log.close()
        if log is not None:
            self._logs[proc.pid] = Path(log.name)
        return proc

    def _service(self, name: str, argv: Sequence[str], env: Mapping[str, str], **popen: Any) -> subprocess.Popen:
        proc = self._launch(name, dies_with_parent(argv), env, popen=popen)
        self._services.append((name, proc))
        return proc

    def _read_ready_line(
        self, name: str, argv: Sequence[str], env: Mapping[str, str], fd_flag: Callable[[int], list[str]]
    ) -> str:
        """Starts a service that writes one line to a pipe when ready, and returns that line."""
        read_fd, write_fd = os.pipe()
        try:
            proc = self._service(name, [*argv, *fd_flag(write_fd)], env, pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        try:
            return read_line_from_fd(read_fd, self._start_timeout, proc, name)
        except (RuntimeError, TimeoutError) as error:
            raise SessionError(f"{name} did not start: {error}") from None
        finally:
            os.close(read_fd)

    def _wait_ready(self, name: str, proc: subprocess.Popen, ready: Callable[[], Any], what: str) -> Any:
        def check() -> Any:
            if proc.poll() is not None:
                raise SessionError(f"{name} ended with status {proc.returncode} while starting")
            try:
                return ready()
            except X11Error:
                return None

        try:
            return wait_until(check, self._start_timeout, what, interval=0.05)
        except WaitTimeout as error:
            raise SessionError(f"{name} did not start: {error}") from None

    def _start_x_server(self) -> None:
        width, height = self._screen
        # No auto-repeat (-r): a synthetic key is pressed and released by two requests, and on
        # a busy machine the release can come after the repeat delay, typing the key again.
        number = self._read_ready_line(
            "Xvfb",
            ["Xvfb", "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp", "-noreset", "-r"],
            self._env,
            lambda fd: ["-displayfd", str(fd)],
        )
        if not number.isdigit():
            raise SessionError(f"Xvfb gave no display number but {number!r}")
        self.display = f":{number}"
        self._env["DISPLAY"] = self.display
        self._x11 = X11(self._env)

    def _start_compositor(self) -> None:
        """Weston without a screen: a Wayland session of its own, in the session's runtime folder."""
        socket = "wayland-quorvelle"
        width, height = self._screen
        proc = self._service(
            "weston",
            ["weston", "--backend=headless-backend.so", f"--socket={socket}", "--idle-time=0",
             f"--width={width}", f"--height={height}"],
            self._env,
        )  # fmt: skip
        self._wait_ready("weston", proc, lambda: (self.runtime_dir / socket).exists(), f"weston's socket {socket}")
        self._env.pop("DISPLAY", None)
        self._env.update({"WAYLAND_DISPLAY": socket, "GDK_BACKEND": "wayland", "XDG_SESSION_TYPE": "wayland"})

    def _start_bus(self) -> None:
        address = f"unix:path={self.runtime_dir / 'bus'}"
        self.bus_address = self._read_ready_line(
            "dbus-daemon",
            ["dbus-daemon", "--session", "--nofork", f"--address={address}"],
            self._env,
            lambda fd: [f"--print-address={fd}"],
        )
        self._env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address

    def _start_tray(self) -> None:
        proc = self._service("trayer", TRAYER, self._env)

        def shown() -> list[int]:
            return self.x11.windows_of(proc.pid) if self.x11.selection_owner(TRAY_SELECTION) else []

        self.tray_window = self._wait_ready("trayer", proc, shown, f"trayer to own {TRAY_SELECTION}")[0]

    def _start_window_manager(self) -> None:
        proc = self._service("openbox", ["openbox", "--sm-disable"], self._env)
        self._wait_ready("openbox", proc, self.x11.window_manager_name, "the window manager to answer")
        # It names itself before it publishes its client list, which every look at the managed
        # windows (`wmctrl -l`) reads: asked in between, that fails.
        self._wait_ready(
            "openbox",
            proc,
            lambda: self.x11.tool(["wmctrl", "-l"], check=False).returncode == 0,
            "the window manager to publish its client list",
        )
        if not self._with_tray:
            return
        # Once the tray is managed, openbox has adopted the windows it found and is running.
        self._wait_ready(
            "openbox",
            proc,
            lambda: self.tray_window in (w.id for w in self.x11.managed_windows()),
            "the window manager to manage the tray",
        )

    def _start_notification_server(self) -> None:
        self._read_ready_line(
            "fake_notifyd",
            [SYSTEM_PYTHON, str(FAKE_NOTIFYD), "--log", str(self.notification_log)],
            self._env,
            lambda fd: ["--ready-fd", str(fd)],
        )
