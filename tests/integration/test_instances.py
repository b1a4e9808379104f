#!/usr/bin/python3
"""One running instance: later launches hand over and exit 0; links reach the page."""

import configparser
import os
import signal
import socket
import subprocess
import time
import unittest

from harness import HermeticSession, wait_until
from probe import ProbeError
from quorvelle_app import page_session, EXECUTABLE, Quorvelle

LINK = "quorvelle://mail/inbox/42?user=u1"


def page_route(probe) -> str:
    """The in-application route (the shell routes by the address's hash)."""
    return probe.request("state")["value"]["href"].partition("#")[2]


class SecondLaunchTest(unittest.TestCase):
    def test_later_launches_bring_the_window_forward_and_only_one_link_argument_raises_the_event(self):
        cases = [
            ([], False),
            ([LINK], True),
            ([LINK, "--hidden"], False),
            (["https://example.com/mail/inbox/42"], False),
            (["mailto:ann@example.com?subject=Hello"], True),
        ]
        with page_session() as (session, probe, app, window):
            probe.listen("deep-link://new-url")
            raised = 0
            for args, raises in cases:
                with self.subTest(args=args):
                    session.x11.close_window_id(window)
                    app.wait_shown(window, shown=False)
                    started = time.monotonic()
                    done = app.launch_again(*args)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertLess(time.monotonic() - started, 5.0)
                    app.wait_shown(window)
                    if raises:
                        raised += 1
                        event = probe.wait_event("deep-link://new-url", count=raised)[-1]
                        self.assertEqual(event["payload"], [args[0]])
                    else:
                        time.sleep(0.5)  # a chance for a link that must not be handed on
                        self.assertEqual(len(probe.events("deep-link://new-url")), raised)
            # The page took each link it was handed: once the last one is routed, the
            # shell keeps none for a page started later (sign-out reloads the page).
            wait_until(lambda: "compose" in page_route(probe), 30, "the handed-over mailto: link routed")
            self.assertIsNone(probe.invoke("deep-link|get_current")["value"])
            self.assertEqual(len(session.x11.search_windows("Quorvelle")) >= 1, True)
            app.stop()

    def test_a_later_launch_opens_no_window_and_no_tray_icon(self):
        with HermeticSession() as session:
            app = Quorvelle(session)
            app.wait_window()
            app.tray_icon()
            before = set(session.x11.search_windows("Quorvelle"))
            later = session.spawn([app.executable, LINK], log_name="later")
            self.assertEqual(session.wait(later, 10), 0)
            self.assertEqual(set(session.x11.search_windows("Quorvelle")), before)
            self.assertEqual(len(session.x11.tray_icons(session.tray_window)), 1)
            app.stop()

    def test_first_launch_keeps_its_link_for_the_page_that_takes_it(self):
        with page_session(args=[LINK]) as (session, probe, app, window):
            wait_until(lambda: "inbox/42" in page_route(probe), 30, "the start link routed")
            # Taken by the page: the next page start finds nothing to route again.
            self.assertIsNone(probe.invoke("deep-link|get_current")["value"])
            app.stop()


class RaceAndRecoveryTest(unittest.TestCase):
    def test_twenty_launches_at_once_leave_exactly_one_running(self):
        with HermeticSession() as session:
            procs = [session.spawn([EXECUTABLE], log_name=f"race{i}")
                     for i in range(20)]
            wait_until(lambda: sum(p.poll() is None for p in procs) <= 1, 60.0, "the later launches to end")
            time.sleep(2.0)  # a chance for a second instance to stay after all
            running = [p for p in procs if p.poll() is None]
            self.assertEqual(len(running), 1)
            self.assertEqual([p.returncode for p in procs if p is not running[0]], [0] * 19)
            session.wait_for_window("Quorvelle", running[0], timeout=30)
            session.stop(running[0])

    def test_a_killed_primary_leaves_nothing_that_stops_the_next_start(self):
        with HermeticSession() as session:
            first = Quorvelle(session)
            first.wait_window()
            first.proc.send_signal(signal.SIGKILL)
            first.proc.wait(10)
            sockets = list(session.runtime_dir.glob("*.sock"))
            self.assertEqual(len(sockets), 1, "the killed primary's socket should still be there")
            second = Quorvelle(session)
            second.wait_window()
            self.assertIsNone(second.proc.poll())
            again = second.launch_again()
            self.assertEqual(again.returncode, 0)
            second.stop()

    def test_only_the_same_user_may_hand_over_and_garbage_is_dropped(self):
        with HermeticSession() as session:
            app = Quorvelle(session)
            window = app.wait_window()
            socket_path = next(session.runtime_dir.glob("*.sock"))
            self.assertEqual(socket_path.stat().st_mode & 0o077, 0)
            for garbage in (b"not json\n", b'{"args": "x", "cwd": 1}\n', b"x" * 300000):
                with socket.socket(socket.AF_UNIX) as client:
                    client.connect(str(socket_path))
                    try:
                        client.sendall(garbage)
                    except OSError:
                        pass  # the shell stops reading past its limit
            # Another user: the peer check refuses it (run as nobody where we are root).
            if os.getuid() == 0:
                intruder = (
                    "import socket\n"
                    "s = socket.socket(socket.AF_UNIX)\n"
                    f"s.connect({str(socket_path)!r})\n"
                    "try:\n"
                    "    s.sendall(b'{\"args\": [\"q\", \"quorvelle://mail/x\"], \"cwd\": \"/\"}\\n')\n"
                    "    print(s.recv(4) or b'closed')\n"
                    "except (ConnectionResetError, BrokenPipeError):\n"
                    "    print(b'closed')  # refused before it finished speaking\n"
                )
                # Open the folder and the socket to everyone, so only the peer check stands in the way.
                opened = [p for p in (session.root, session.runtime_dir)]
                modes = [p.stat().st_mode & 0o777 for p in opened]
                for path in opened:
                    os.chmod(path, 0o711)
                os.chmod(socket_path, 0o666)
                done = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3"],
                                      input=intruder, capture_output=True, text=True, timeout=10)
                for path, mode in zip(opened, modes):
                    os.chmod(path, mode)
                os.chmod(socket_path, 0o600)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout.strip(), "b'closed'")
            time.sleep(0.5)  # a chance for a late end of the running instance
            self.assertIsNone(app.proc.poll(), "bad hand-overs must not end the running instance")
            self.assertEqual(app.launch_again().returncode, 0)
            self.assertTrue(app.window_shown(window))
            app.stop()


class LauncherTest(unittest.TestCase):
    def test_the_executable_needs_only_the_c_and_cpp_runtimes(self):
        dynamic = subprocess.run(["readelf", "-d", EXECUTABLE], capture_output=True, text=True, check=True).stdout
        needed = sorted(line.split("[")[1].split("]")[0] for line in dynamic.splitlines() if "(NEEDED)" in line)
        runtimes = {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1"}
        self.assertTrue(set(needed) <= runtimes, needed)


    def test_a_restart_from_the_page_comes_back_as_the_primary(self):
        with page_session() as (session, probe, app, window):
            pid = app.proc.pid
            try:
                probe.invoke("process|restart", timeout=3)
            except ProbeError:
                pass  # the program is replaced before it can answer
            # The same process, its image replaced, shows the window again and
            # takes later launches.
            wait_until(lambda: any(session.x11.window_info(w).viewable for w in session.x11.search_windows("Quorvelle")
                                   if w != window), 30.0, "the restarted window")
            self.assertIsNone(app.proc.poll())
            self.assertEqual(app.proc.pid, pid)
            self.assertEqual(app.launch_again().returncode, 0)


class SocketAbuseTest(unittest.TestCase):
    def test_silent_connections_do_not_hold_up_a_later_launch(self):
        with page_session() as (session, probe, app, window):
            probe.listen("deep-link://new-url")
            socket_path = next(session.runtime_dir.glob("*.sock"))
            silent = []
            for _ in range(20):
                client = socket.socket(socket.AF_UNIX)
                client.connect(str(socket_path))
                silent.append(client)
            try:
                started = time.monotonic()
                done = app.launch_again(LINK)
                self.assertEqual(done.returncode, 0, done.stderr)
                # Held up by them one after another, it would wait out each one's hand-over
                # deadline (20 x 1 s); well below that, a busy machine's slow start is no fault.
                self.assertLess(time.monotonic() - started, 15.0)
                event = probe.wait_event("deep-link://new-url")[0]
                self.assertEqual(event["payload"], [LINK])
            finally:
                for client in silent:
                    client.close()
            app.stop()

    def test_a_hand_over_too_large_says_why_and_exits_non_zero(self):
        with HermeticSession() as session:
            app = Quorvelle(session)
            app.wait_window()
            # One argument may hold at most 128 KiB; three make the message too large.
            done = app.launch_again(*(["x" * 100_000] * 3))
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn("too large to hand over", done.stderr)
            self.assertIsNone(app.proc.poll())
            self.assertEqual(app.launch_again().returncode, 0)
            app.stop()


class RegistrationTest(unittest.TestCase):
    def test_both_schemes_point_at_this_executable(self):
        with HermeticSession() as session:
            app = Quorvelle(session)
            app.wait_window()
            app.tray_icon()
            entry_path = session.data_home / "applications" / "com.dulvex.quorvelle.desktop"
            wait_until(entry_path.exists, 30.0, "the handler entry")
            entry = configparser.ConfigParser(interpolation=None)
            entry.read(entry_path)
            desktop = entry["Desktop Entry"]
            self.assertEqual(desktop["Comment"], "URL:com.dulvex.quorvelle protocol")
            self.assertEqual(desktop["Exec"], f'"{os.path.realpath(app.executable)}" %u')
            self.assertEqual(desktop["MimeType"], "x-scheme-handler/quorvelle;x-scheme-handler/mailto;")
            self.assertTrue(os.path.exists(desktop["Icon"]))
            mimeapps = configparser.ConfigParser(interpolation=None)
            mimeapps.read(session.config_home / "mimeapps.list")
            defaults = mimeapps["Default Applications"]
            self.assertEqual(defaults["x-scheme-handler/quorvelle"], "com.dulvex.quorvelle.desktop")
            self.assertEqual(defaults["x-scheme-handler/mailto"], "com.dulvex.quorvelle.desktop")
            # The system's own lookup agrees.
            found = session.run(["gio", "mime", "x-scheme-handler/quorvelle"])
            self.assertIn("com.dulvex.quorvelle.desktop", found.stdout)
            app.stop()


if __name__ == "__main__":
    unittest.main()
