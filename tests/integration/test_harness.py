#!/usr/bin/python3
"""Self-test of the hermetic session: a small GTK program and a notification sender in it.

Run: /usr/bin/python3 tests/integration/test_harness.py
"""

from __future__ import annotations

import contextlib
import io
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import unittest
from pathlib import Path

import dbus

from harness import (
    BLACK,
    HermeticSession,
    SessionError,
    colour_stats,
    wait_until,
)
from harness.fake_notifyd import activation_token
from harness.notifications import read_events
from harness.processes import read_line_from_fd
from harness.session import SYSTEM_PYTHON
from harness.x11 import X11, X11Error, parse_managed_windows, parse_size_hints, parse_tree, parse_window_info
from probe import Probe, ProbeError

PROBE_TITLE = "Harness probe"
PROBE_COLOUR = (32, 96, 160)
PROBE_MENU = ["First", "Second", "Third"]

# A GTK 3 window with a painted background and a status icon whose menu (and left
# click) write what was chosen to the file named by the first argument.
PROBE = textwrap.dedent(
    f"""
    import sys
    import warnings
    import gi
    gi.require_version("Gdk", "3.0")
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gdk, GLib, Gtk

    warnings.simplefilter("ignore", DeprecationWarning)  # GtkStatusIcon is deprecated, and still the XEmbed tray's
    choices, prgname = sys.argv[1], sys.argv[2]
    GLib.set_prgname(prgname)

    def record(text):
        with open(choices, "a") as out:
            out.write(text + "\\n")

    css = Gtk.CssProvider()
    css.load_from_data(b"window {{ background-color: rgb{PROBE_COLOUR}; }}")
    Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css, Gtk.STYLE_PROVIDER_PRIORITY_USER)

    window = Gtk.Window(title={PROBE_TITLE!r})
    window.set_default_size(420, 260)
    hints = Gdk.Geometry()
    hints.min_width, hints.min_height = 300, 200
    window.set_geometry_hints(None, hints, Gdk.WindowHints.MIN_SIZE)
    window.connect("destroy", Gtk.main_quit)

    menu = Gtk.Menu()
    for label in {PROBE_MENU!r}:
        item = Gtk.MenuItem(label=label)
        item.connect("activate", lambda _item, label=label: record(label))
        menu.append(item)
    menu.show_all()
    icon = Gtk.StatusIcon.new_from_icon_name("mail-unread")
    icon.connect("activate", lambda _icon: record("activate"))
    icon.connect(
        "popup-menu",
        lambda status, button, time: menu.popup(None, None, Gtk.StatusIcon.position_menu, status, button, time),
    )
    window.show_all()
    Gtk.main()
    """
)

# A GTK 3 window with one text entry whose text is written to the file named by the first
# argument at every change.
ENTRY_TITLE = "Harness entry"
ENTRY = textwrap.dedent(
    f"""
    import sys
    import gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk

    def changed(entry):
        with open(sys.argv[1], "w") as out:
            out.write(entry.get_text())

    window = Gtk.Window(title={ENTRY_TITLE!r})
    entry = Gtk.Entry()
    entry.connect("changed", changed)
    window.add(entry)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()
    """
)

# Sends one notification over the session bus and prints the signals it gets for it.
# Modes: "wait" (until closed), "replace-close" (replace it, then close it by call).
SENDER = textwrap.dedent(
    """
    import sys
    from gi.repository import Gio, GLib

    PATH = "/org/freedesktop/Notifications"
    NAME = "org.freedesktop.Notifications"
    mode = sys.argv[1]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    state = {"id": None, "status": 2}

    def on_signal(_bus, _sender, _path, _interface, signal, parameters):
        values = parameters.unpack()
        if values[0] == state["id"]:
            print(signal, *values, flush=True)
            if signal == "NotificationClosed":
                state["status"] = 0
                loop.quit()

    bus.signal_subscribe(None, NAME, None, PATH, None, Gio.DBusSignalFlags.NONE, on_signal)

    def notify(summary, replaces_id):
        hints = {"urgency": GLib.Variant("y", 1), "desktop-entry": GLib.Variant("s", "quorvelle")}
        arguments = ("harness-sender", replaces_id, "mail-unread", summary, "Body <b>not</b> markup",
                     ["default", "Open", "reply", "Reply"], hints, -1)
        reply = bus.call_sync(NAME, PATH, NAME, "Notify", GLib.Variant("(susssasa{sv}i)", arguments),
                              GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    try:
        state["id"] = notify("New mail", 0)
    except GLib.Error as error:
        print("error", Gio.DBusError.get_remote_error(error), flush=True)
        sys.exit(3)
    print("id", state["id"], flush=True)
    if mode == "replace-close":
        print("replaced", notify("Newer mail", state["id"]), flush=True)
        bus.call_sync(NAME, PATH, NAME, "CloseNotification", GLib.Variant("(u)", (state["id"],)),
                      None, Gio.DBusCallFlags.NONE, 5000, None)
    GLib.timeout_add_seconds(10, loop.quit)
    loop.run()
    sys.exit(state["status"])
    """
)


# A test runner holding a session, for what happens to it when the runner is signalled.
RUNNER = textwrap.dedent(
    """
    import json, sys, time
    sys.path.insert(0, sys.argv[1])
    from harness import HermeticSession

    with HermeticSession() as session:
        pids = [proc.pid for _, proc in session._services]
        client = session.spawn(["xprop", "-spy", "-root"])  # an X client that runs until the display goes
        print(json.dumps({"root": str(session.root), "pids": [*pids, client.pid]}), flush=True)
        time.sleep(60)
    """
)


def process_state(pid: int) -> str | None:
    """The process's state letter (Z for a zombie), None when it is gone."""
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    return text[text.rfind(")") + 2]


def living_children() -> list[int]:
    """Our child processes that still run: none should outlive a session."""
    me, alive = os.getpid(), []
    for name in filter(str.isdigit, os.listdir("/proc")):
        try:
            text = Path(f"/proc/{name}/stat").read_text()
        except OSError:
            continue
        state, ppid = text[text.rfind(")") + 2 :].split()[:2]
        if int(ppid) == me and state != "Z":
            alive.append(int(name))
    return alive


class PrivateTempMixin(unittest.TestCase):
    """Points the session's temporary root at a folder of this test, to see it removed."""

    def private_temp(self) -> Path:
        folder = tempfile.mkdtemp(prefix="harness-test-")
        self.addCleanup(os.rmdir, folder)
        saved = tempfile.tempdir
        tempfile.tempdir = folder
        self.addCleanup(setattr, tempfile, "tempdir", saved)
        return Path(folder)


class ParsingTest(unittest.TestCase):
    def test_tree_rows_with_negative_offsets_and_odd_names(self) -> None:
        listing = textwrap.dedent(
            """
              Root window id: 0x50d (the root window) (has no name)
                 3 children:
                 0x400022 (has no name): ()  1x1+-1+-1  +-1+-1
                 0x600003 "a \\"quoted\\": name": ("probe" "Probe")  32x30+0+0  +1567+1
                    0x600004 "": ()  10x12+3+4  +1570+5
            """
        )
        rows = [(w.id, w.name, w.width, w.height, w.x, w.y) for w in parse_tree(listing)]
        self.assertEqual(
            rows,
            [
                (0x400022, None, 1, 1, -1, -1),
                (0x600003, 'a \\"quoted\\": name', 32, 30, 1567, 1),
                (0x600004, "", 10, 12, 1570, 5),
            ],
        )

    def test_managed_windows_keep_spaces_and_empty_titles(self) -> None:
        listing = "0x0060000b  0 14335  host Harness  probe \n0x00400003 -1 14193  host\n"
        windows = [(w.id, w.desktop, w.pid, w.title) for w in parse_managed_windows(listing)]
        self.assertEqual(windows, [(0x60000B, 0, 14335, "Harness  probe "), (0x400003, -1, 14193, "")])

    def test_size_hints(self) -> None:
        cases = [
            (
                "WM_NORMAL_HINTS(WM_SIZE_HINTS):\n\t\tprogram specified minimum size: 300 by 200\n"
                "\t\tprogram specified maximum size: 900 by 700\n\t\twindow gravity: NorthWest\n",
                ((300, 200), (900, 700), None),
            ),
            ("WM_NORMAL_HINTS(WM_SIZE_HINTS):\n\t\twindow gravity: Static\n", (None, None, None)),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                hints = parse_size_hints(text)
                self.assertEqual((hints.min_size, hints.max_size, hints.base_size), expected)

    def test_window_info_rejects_an_unreadable_answer(self) -> None:
        with self.assertRaises(RuntimeError):
            parse_window_info(1, "xwininfo: error: no such window")


class ScriptedX11(X11):
    """X11 helpers whose tools answer from a script, one answer per call: (status, stdout, stderr)."""

    def __init__(self, answers: list[tuple[int, str, str]]) -> None:
        super().__init__({"DISPLAY": ":99"})
        self.answers = list(answers)
        self.calls: list[list[str]] = []

    def tool(self, argv, check=True, timeout=10.0):  # type: ignore[override]
        self.calls.append(list(argv))
        status, stdout, stderr = self.answers.pop(0) if len(self.answers) > 1 else self.answers[0]
        if check and status != 0:
            raise X11Error(f"{' '.join(argv)} failed ({status}): {stderr}")
        return subprocess.CompletedProcess(list(argv), status, stdout, stderr)


class VanishedWindowTest(unittest.TestCase):
    """A window destroyed while a listing tool walks the windows fails that one look only."""

    LISTING = "0x0060000b  0 14335  host Quorvelle\n"
    WMCTRL_GONE = (1, "", "X Error of failed request:  BadWindow (invalid Window parameter)")
    XWININFO_GONE = (1, "", "X Error: 9: Bad Drawable: 0x600021\nX Error: 3: Bad Window: 0x600021")

    TREE = '  0x200003 "panel": ()  200x32+0+0  +1400+0\n     0x600022 "quorvelle": ()  24x24+4+4  +1404+4\n'

    def test_a_listing_that_met_a_vanished_window_is_asked_again(self) -> None:
        cases = [
            ("managed windows", self.WMCTRL_GONE, self.LISTING, lambda x11: x11.find_windows("Quorvelle", 14335),
             [0x60000B]),
            ("a window's tree", self.XWININFO_GONE, self.TREE, lambda x11: [w.id for w in x11.descendants(0x200003)],
             [0x600022]),
        ]
        for name, gone, listing, look, expected in cases:
            with self.subTest(case=name):
                x11 = ScriptedX11([gone, gone, (0, listing, "")])
                self.assertEqual(look(x11), expected)
                self.assertEqual(len(x11.calls), 3)

    def test_other_failures_and_a_lasting_one_still_fail(self) -> None:
        cases = [
            ("no display", [(1, "", "Cannot open display."), (0, self.LISTING, "")], 0.5, 1),
            ("a window that stays bad", [self.WMCTRL_GONE], 0.3, None),
        ]
        for name, answers, retry, calls in cases:
            with self.subTest(case=name):
                x11 = ScriptedX11(answers)
                with self.assertRaises(X11Error) as caught:
                    x11.listing(["wmctrl", "-l", "-p"], retry=retry)
                self.assertIn(answers[0][2], str(caught.exception))
                if calls is not None:
                    self.assertEqual(len(x11.calls), calls)
                else:
                    self.assertGreater(len(x11.calls), 1)


class ProbePortTest(unittest.TestCase):
    """The probe's fixed port may be some connection's own end for a while; the probe waits for it."""

    def hold(self, port: int) -> tuple[socket.socket, socket.socket]:
        """A connection whose own end is `port`, as any program's outgoing connection may get it."""
        with socket.socket() as server:
            server.bind(("127.0.0.1", 0))
            server.listen(1)
            client = socket.socket()
            client.bind(("127.0.0.1", port))
            client.connect(server.getsockname())
            accepted, _ = server.accept()
        return client, accepted

    @staticmethod
    def release(client: socket.socket, accepted: socket.socket) -> None:
        # The far end closes first, so the held end does not linger in TIME_WAIT.
        accepted.close()
        time.sleep(0.1)
        client.close()

    @staticmethod
    def free_port() -> int:
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            return probe.getsockname()[1]

    def test_a_port_held_by_a_connection_is_waited_for(self) -> None:
        port = self.free_port()
        client, accepted = self.hold(port)
        timer = threading.Timer(1.0, self.release, (client, accepted))
        started = time.monotonic()
        timer.start()
        with contextlib.redirect_stderr(io.StringIO()) as said:
            probe = Probe(port=port, patience=20)
        timer.join()
        self.addCleanup(probe.close)
        self.assertGreaterEqual(time.monotonic() - started, 0.9)
        self.assertIn(f"port {port} is held by another socket", said.getvalue())
        with socket.create_connection(("127.0.0.1", port), timeout=5):
            pass  # it listens

    def test_a_port_that_stays_held_fails_clearly(self) -> None:
        port = self.free_port()
        client, accepted = self.hold(port)
        self.addCleanup(self.release, client, accepted)
        with contextlib.redirect_stderr(io.StringIO()), self.assertRaises(ProbeError) as caught:
            Probe(port=port, patience=0.5)
        self.assertIn(f"port {port} stayed in use for 0.5 s", str(caught.exception))


class SessionLifecycleTest(PrivateTempMixin):
    def test_environment_is_private_and_services_answer(self) -> None:
        os.environ["HARNESS_TEST_LEAK"] = "from the caller"
        self.addCleanup(os.environ.pop, "HARNESS_TEST_LEAK")
        with HermeticSession() as session:
            env = session.env
            root = str(session.root)
            for key in ("HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                        "XDG_STATE_HOME", "TMPDIR"):  # fmt: skip
                with self.subTest(key=key):
                    self.assertTrue(env[key].startswith(root + "/"), env[key])
                    self.assertTrue(os.path.isdir(env[key]))
            self.assertEqual(os.stat(env["XDG_RUNTIME_DIR"]).st_mode & 0o777, 0o700)
            self.assertNotIn("HARNESS_TEST_LEAK", env)
            self.assertTrue(session.bus_address.startswith(f"unix:path={env['XDG_RUNTIME_DIR']}/bus"))

            seen = session.run(["sh", "-c", 'printf "%s\\n%s\\n%s" "$DISPLAY" "$DBUS_SESSION_BUS_ADDRESS" "$HOME"'])
            self.assertEqual(seen.stdout.splitlines(), [session.display, session.bus_address, env["HOME"]])
            self.assertEqual(session.x11.window_manager_name(), "Openbox")
            self.assertEqual(session.x11.screen_size(), (1600, 1000))
            self.assertNotEqual(session.x11.selection_owner("_NET_SYSTEM_TRAY_S0"), 0)
            self.assertTrue(session.name_has_owner("org.freedesktop.Notifications"))
            server = session.notification_server()
            self.assertEqual(server.capabilities(), ["actions", "body"])
            self.assertEqual(server.server_information()[3], "1.2")

    def test_run_returns_the_exit_code(self) -> None:
        with HermeticSession(notifications=False) as session:
            for script, expected in [("exit 0", 0), ("exit 3", 3), ("kill -TERM $$", -15)]:
                with self.subTest(script=script):
                    self.assertEqual(session.run(["sh", "-c", script]).returncode, expected)

    def test_close_stops_everything_and_removes_the_root(self) -> None:
        temp = self.private_temp()
        with HermeticSession(notifications=True, stop_timeout=0.5) as session:
            root = session.root
            display_socket = Path(f"/tmp/.X11-unix/X{session.display[1:]}")
            self.assertTrue(display_socket.exists())
            stubborn = session.spawn(["sh", "-c", "trap '' TERM; while :; do sleep 0.1; done"])
            orphan_file = session.home / "orphan.pid"
            session.spawn(["sh", "-c", f"sleep 300 & echo $! > {orphan_file}"])
            orphan = int(wait_until(lambda: orphan_file.exists() and orphan_file.read_text().strip(), 30, "the orphan"))
            services = [proc for _, proc in session._services]
        self.assertEqual(stubborn.returncode, -9)
        self.assertTrue(all(proc.returncode is not None for proc in services))
        self.assertFalse(Path(f"/proc/{orphan}").exists(), "the orphan is neither stopped nor reaped")
        self.assertFalse(root.exists())
        self.assertFalse(display_socket.exists())
        self.assertEqual(list(temp.iterdir()), [])
        self.assertEqual(living_children(), [])

    def test_a_failing_test_body_still_tears_down(self) -> None:
        self.private_temp()
        report = io.StringIO()
        with contextlib.redirect_stderr(report), self.assertRaises(ValueError):
            with HermeticSession(notifications=False) as session:
                root = session.root
                raise ValueError("the test failed")
        self.assertFalse(root.exists())
        self.assertIn("--- Xvfb.log", report.getvalue())
        self.assertEqual(living_children(), [])

    def test_a_failed_start_reports_and_cleans_up(self) -> None:
        temp = self.private_temp()
        fake_bin = Path(tempfile.mkdtemp(prefix="harness-bin-", dir="/tmp"))
        self.addCleanup(lambda: (os.remove(fake_bin / "trayer"), os.rmdir(fake_bin)))
        (fake_bin / "trayer").write_text("#!/bin/sh\necho 'no tray on this machine' >&2\nexit 1\n")
        os.chmod(fake_bin / "trayer", 0o755)
        with self.assertRaises(SessionError) as caught:
            HermeticSession(env={"PATH": f"{fake_bin}:{os.environ['PATH']}"}).start()
        self.assertIn("trayer ended with status 1", str(caught.exception))
        self.assertIn("no tray on this machine", str(caught.exception))
        self.assertEqual(list(temp.iterdir()), [])
        self.assertEqual(living_children(), [])


    def start_runner(self) -> tuple[subprocess.Popen, dict]:
        """A runner with a live session, and what it reports: the session's root and pids."""
        runner = subprocess.Popen(
            [SYSTEM_PYTHON, "-c", RUNNER, str(Path(__file__).parent)], stdout=subprocess.PIPE, stderr=subprocess.PIPE
        )
        self.addCleanup(lambda: (runner.poll() is None and runner.kill(), runner.communicate()))
        started = json.loads(read_line_from_fd(runner.stdout.fileno(), 20, runner, "the runner's session"))
        self.addCleanup(shutil.rmtree, started["root"], ignore_errors=True)
        self.addCleanup(self.end_leftovers, started["pids"])
        return runner, started

    @staticmethod
    def end_leftovers(pids: list[int]) -> None:
        """Kills what a failed check left running, and reaps the runner's orphans that came to us."""
        for pid in pids:
            if process_state(pid) not in (None, "Z"):
                os.kill(pid, signal.SIGKILL)
        for pid in pids:
            if process_state(pid) == "Z":
                with contextlib.suppress(ChildProcessError):
                    os.waitpid(pid, 0)

    def test_a_signalled_runner_leaves_nothing_running(self) -> None:
        cases = [
            (signal.SIGTERM, 128 + signal.SIGTERM, True),  # unwinds: everything stopped, root removed
            (signal.SIGKILL, -signal.SIGKILL, False),  # no unwinding: the services die with their parent
        ]
        for sig, expected_status, root_removed in cases:
            with self.subTest(signal=sig.name):
                runner, started = self.start_runner()
                runner.send_signal(sig)
                self.assertEqual(runner.wait(10), expected_status, runner.stderr.read().decode())
                gone = lambda: all(process_state(pid) in (None, "Z") for pid in started["pids"])  # noqa: E731
                wait_until(gone, 30, "the session's processes to end")
                self.assertEqual(not os.path.exists(started["root"]), root_removed)


class ProbeTest(unittest.TestCase):
    """One session for the probe's checks; each test starts and stops its own probe."""

    session: HermeticSession

    @classmethod
    def setUpClass(cls) -> None:
        cls.session = HermeticSession()
        cls.session.start()
        cls.addClassCleanup(cls.session.close)
        cls.probe_file = cls.session.home / "probe.py"
        cls.probe_file.write_text(PROBE)

    def start_probe(self, name: str) -> tuple[subprocess.Popen, Path]:
        choices = self.session.home / f"{name}.choices"
        proc = self.session.spawn([SYSTEM_PYTHON, str(self.probe_file), str(choices), name], log_name=name)
        self.addCleanup(self.stop_probe, proc)
        return proc, choices

    def stop_probe(self, proc: subprocess.Popen) -> None:
        if proc.poll() is None:
            self.session.stop(proc)
        self.session.x11.wait_for_no_window(PROBE_TITLE, timeout=30)

    def wait_for_choices(self, choices: Path, expected: list[str]) -> None:
        def recorded() -> bool:
            return choices.exists() and choices.read_text().splitlines() == expected

        wait_until(recorded, 30, f"the probe to record {expected}")

    def test_a_key_released_late_types_once(self) -> None:
        # On a busy machine xdotool's release can come long after its press; the session's
        # keyboard must not take that for a held key and repeat it.
        script = self.session.home / "entry.py"
        script.write_text(ENTRY)
        typed = self.session.home / "typed.txt"
        proc = self.session.spawn([SYSTEM_PYTHON, str(script), str(typed)], log_name="entry")
        self.addCleanup(lambda: proc.poll() is None and self.session.stop(proc))
        window = self.session.wait_for_window(ENTRY_TITLE, proc)
        self.session.x11.activate(window)
        self.session.x11.tool(["xdotool", "key", "b"])
        wait_until(lambda: typed.exists() and typed.read_text() == "b", 30, "the first key in the entry")
        self.session.x11.tool(["xdotool", "keydown", "a"])
        time.sleep(1.5)
        self.session.x11.tool(["xdotool", "keyup", "a"])
        self.session.x11.tool(["xdotool", "key", "c"])
        wait_until(lambda: typed.read_text().endswith("c"), 30, "the last key in the entry")
        self.assertEqual(typed.read_text(), "bac")

    def test_window_geometry_and_minimum_size(self) -> None:
        proc, _ = self.start_probe("geometry")
        window = self.session.wait_for_window(PROBE_TITLE, proc)
        info = self.session.x11.window_info(window)
        self.assertTrue(info.viewable)
        self.assertFalse(info.override_redirect)
        self.assertEqual((info.width, info.height), (420, 260))
        self.assertTrue(0 <= info.x and info.x + info.width <= 1600 and 0 <= info.y and info.y + info.height <= 1000)
        self.assertEqual(self.session.x11.size_hints(window).min_size, (300, 200))
        self.assertEqual(self.session.x11.search_windows(PROBE_TITLE), [window])

    def test_screenshots_tell_painted_from_blank(self) -> None:
        proc, _ = self.start_probe("painted")
        window = self.session.wait_for_window(PROBE_TITLE, proc)
        info = self.session.x11.window_info(window)
        shots = self.session.root / "shots"
        shots.mkdir(exist_ok=True)

        def painted() -> bool:
            own = colour_stats(self.session.x11.screenshot(str(shots / "window.png"), window), (20, 20, 380, 220))
            return own.dominant == PROBE_COLOUR and own.share(PROBE_COLOUR) > 0.95 and not own.is_blank()

        wait_until(painted, 30, "the probe's window to be painted")
        screen = self.session.x11.screenshot(str(shots / "screen.png"))
        on_screen = colour_stats(screen, (info.x + 20, info.y + 20, 380, 220))
        self.assertEqual(on_screen.dominant, PROBE_COLOUR)
        self.assertFalse(on_screen.is_blank(BLACK))
        # Below the window the root is bare: blank by the same measure.
        self.assertTrue(colour_stats(screen, (0, 950, 200, 50)).is_blank(BLACK))

    def test_benchmark_pictures_from_shared_memory_match_the_ones_sent_over_the_socket(self) -> None:
        # The benchmarks take their pictures through a shared segment, row by row in place; a wrong
        # stride or row length there would make every picture compare equal, or none.
        sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "bench"))
        import screen

        proc, _ = self.start_probe("pictures")
        window = self.session.wait_for_window(PROBE_TITLE, proc)
        info = self.session.x11.window_info(window)
        with screen.Grabber(self.session.x11.display) as grabber:
            self.assertIsNotNone(grabber.ext, "the server has no shared-memory images")
            region = (3, 5, 37, 21)
            wait_until(lambda: grabber.grab(window, region) is not None, 30, "the probe's window to be readable")
            shared = grabber.grab(window, region)
            self.assertEqual(shared, grabber._grab_copy(window, region))
            self.assertEqual([len(row) for row in shared], [37 * 4] * 21)
            self.assertEqual(grabber.line_hashes(window, region), screen.line_hashes(shared))
            # Across the window's corner on the root, rows and columns differ: the copy is not uniform.
            corner = (info.x - 7, info.y - 5, 33, 21)
            across = grabber.grab(grabber.root, corner)
            self.assertEqual(across, grabber._grab_copy(grabber.root, corner))
            self.assertNotEqual(across[0], across[-1])
            self.assertNotEqual(across[-1][:4], across[-1][-4:])
            # A region outside the window gives no picture, the socket's way or the shared one.
            self.assertIsNone(grabber.grab(window, (info.width - 10, 0, 37, 21)))
            self.assertIsNone(grabber.line_hashes(window, (info.width - 10, 0, 37, 21)))

    def test_closing_through_the_window_manager_ends_with_zero(self) -> None:
        proc, _ = self.start_probe("closing")
        window = self.session.wait_for_window(PROBE_TITLE, proc)
        self.session.x11.activate(window)
        self.session.x11.close_window(PROBE_TITLE)
        self.assertEqual(self.session.wait(proc, 5), 0)
        self.session.x11.wait_for_no_window(PROBE_TITLE, timeout=30)

    def test_tray_icon_clicks_and_menu_rows(self) -> None:
        x11 = self.session.x11
        proc, choices = self.start_probe("tray")
        self.session.wait_for_window(PROBE_TITLE, proc)
        (icon,) = x11.wait_for_tray_icons(self.session.tray_window, name="tray")
        x11.click_tray_icon(icon, button=1)
        self.wait_for_choices(choices, ["activate"])
        expected = ["activate"]
        for row in (3, 1, 2):
            with self.subTest(row=row):
                menu = x11.open_tray_menu(icon)
                self.assertTrue(menu.window.viewable and menu.window.override_redirect)
                x11.click_menu_row(menu, row, len(PROBE_MENU))
                expected.append(PROBE_MENU[row - 1])
                self.wait_for_choices(choices, expected)
                wait_until(lambda: menu.window.id not in x11.popup_windows(), 30, "the menu to close")

    def start_sender(self, mode: str) -> subprocess.Popen:
        script = self.session.home / "sender.py"
        script.write_text(SENDER)
        proc = self.session.spawn(
            [SYSTEM_PYTHON, str(script), mode], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
        )
        self.addCleanup(lambda: proc.poll() is None and self.session.stop(proc))
        return proc

    def finish_sender(self, proc: subprocess.Popen) -> list[str]:
        stdout, stderr = proc.communicate(timeout=10)
        self.assertEqual(proc.returncode, 0, stderr)
        return stdout.splitlines()

    def test_notification_is_recorded_and_clicks_reach_the_sender(self) -> None:
        click, close = self.session.click_notification, self.session.close_notification
        cases = [
            # A click comes with its activation token first, as on a real desktop.
            ("default", lambda n: click(n.id),
             ["ActivationToken {0} {1}", "ActionInvoked {0} default",
              "NotificationClosed {0} 2"]),
            ("reply", lambda n: click(n.id, "reply"),
             ["ActivationToken {0} {1}", "ActionInvoked {0} reply",
              "NotificationClosed {0} 2"]),
            ("expired", lambda n: close(n.id, 1), ["NotificationClosed {0} 1"]),
        ]
        for name, act, signals in cases:
            with self.subTest(case=name):
                known = {n.id for n in self.session.notifications()}
                proc = self.start_sender("wait")
                note = self.session.wait_for_notification(lambda n: n.id not in known)
                self.assertEqual(
                    (note.app_name, note.replaces_id, note.app_icon, note.summary, note.body),
                    ("harness-sender", 0, "mail-unread", "New mail", "Body <b>not</b> markup"),
                )
                self.assertEqual(note.action_map, {"default": "Open", "reply": "Reply"})
                self.assertEqual(note.hints, {"urgency": 1, "desktop-entry": "quorvelle"})
                self.assertEqual(note.expire_timeout, -1)
                act(note)
                self.assertEqual(self.finish_sender(proc), [f"id {note.id}", *(s.format(note.id, activation_token(note.id)) for s in signals)])
                self.assertNotIn(note.id, self.session.notification_server().open_ids())

    def test_replace_and_close_by_call(self) -> None:
        proc = self.start_sender("replace-close")
        lines = self.finish_sender(proc)
        first = int(lines[0].split()[1])
        self.assertEqual(lines, [f"id {first}", f"replaced {first}", f"NotificationClosed {first} 3"])
        mine = [n for n in self.session.notifications() if n.id == first]
        self.assertEqual([(n.summary, n.replaces_id) for n in mine], [("New mail", 0), ("Newer mail", first)])
        events = [e for e in read_events(str(self.session.notification_log)) if e["id"] == first]
        self.assertEqual(events[-1], {"event": "closed", "id": first, "reason": 3})

    def test_control_refuses_what_is_not_there(self) -> None:
        known = {n.id for n in self.session.notifications()}
        proc = self.start_sender("wait")
        note = self.session.wait_for_notification(lambda n: n.id not in known)
        cases = [
            (lambda: self.session.click_notification(note.id + 1000), "UnknownNotification"),
            (lambda: self.session.click_notification(note.id, "archive"), "UnknownAction"),
            (lambda: self.session.close_notification(note.id + 1000), "UnknownNotification"),
        ]
        for call, error in cases:
            with self.subTest(error=error), self.assertRaises(dbus.DBusException) as caught:
                call()
            self.assertEqual(caught.exception.get_dbus_name(), f"org.quorvelle.test.FakeNotifications.{error}")
        self.assertIn(note.id, self.session.notification_server().open_ids())
        self.session.close_notification(note.id)
        self.assertEqual(self.finish_sender(proc), [f"id {note.id}", f"NotificationClosed {note.id} 2"])


class WithoutNotificationServerTest(unittest.TestCase):
    def test_nobody_answers_on_the_bus(self) -> None:
        with HermeticSession(notifications=False) as session:
            self.assertFalse(session.name_has_owner("org.freedesktop.Notifications"))
            script = session.home / "sender.py"
            script.write_text(SENDER)
            sent = session.run([SYSTEM_PYTHON, str(script), "wait"], timeout=15)
            self.assertEqual(sent.returncode, 3, sent.stderr)
            self.assertEqual(sent.stdout.strip(), "error org.freedesktop.DBus.Error.ServiceUnknown")
            with self.assertRaises(SessionError):
                session.notifications()


if __name__ == "__main__":
    unittest.main(verbosity=2)
