"""Starting Quorvelle in a hermetic session and finding its window, tray icon and menu."""

import os
import time
from contextlib import contextmanager
from pathlib import Path

from harness import HermeticSession, WaitTimeout, X11Error, wait_until

EXECUTABLE = os.environ.get("QUORVELLE_EXE", str(Path(__file__).resolve().parents[2] / "build" / "quorvelle"))
PROBE_EXECUTABLE = os.environ.get(
    "QUORVELLE_PROBE_EXE", str(Path(__file__).resolve().parents[2] / "build" / "quorvelle-probe")
)
TITLE = "Quorvelle"
MENU_ROWS = 3  # show, compose, quit


class Quorvelle:
    """One running instance of the shell inside `session`."""

    def __init__(self, session: HermeticSession, args=(), probe=False, env=None, cwd=None):
        self.session = session
        self.executable = PROBE_EXECUTABLE if probe else EXECUTABLE
        self.proc = session.spawn([self.executable, *args], env=env, cwd=cwd, log_name="quorvelle")

    def wait_window(self, timeout=30.0) -> int:
        return self.session.wait_for_window(TITLE, self.proc, timeout=timeout)

    def main_window_any_state(self, timeout=20.0) -> int:
        """The main window, mapped or not (a hidden start never maps it for long)."""

        def found():
            return [w for w in self.session.x11.search_windows(TITLE)
                    if self.session.x11.window_info(w).width >= 720]

        return wait_until(found, timeout, "the main window")[0]

    def window_shown(self, window: int) -> bool:
        return self.session.x11.window_info(window).viewable

    def wait_shown(self, window: int, shown=True, timeout=30.0):
        def settled():
            try:
                return self.window_shown(window) == shown
            except X11Error:
                # Asked while the window manager re-parents the window: ask again.
                return False

        wait_until(settled, timeout, f"the window to be {'shown' if shown else 'hidden'}")

    def tray_icon(self, timeout=20.0):
        icons = self.session.x11.wait_for_tray_icons(self.session.tray_window, 1, timeout=timeout)
        return icons[0]

    def open_menu(self, attempts=3):
        """Opens the tray menu with the right button. A loaded machine can lose
        a click on an icon that was embedded a moment ago, so the click is tried
        again on a fresh look at the tray, a bounded number of times."""
        x11 = self.session.x11
        for attempt in range(attempts):
            try:
                return x11.open_tray_menu(self.tray_icon(), button=3, timeout=15.0)
            except WaitTimeout:
                if attempt == attempts - 1:
                    raise
        raise AssertionError("unreachable")

    def left_click_until_shown(self, window: int, attempts=3):
        """Left-clicks the tray icon until the window shows (see open_menu)."""
        for attempt in range(attempts):
            self.session.x11.click_tray_icon(self.tray_icon(), button=1)
            try:
                self.wait_shown(window, timeout=15.0)
                return
            except WaitTimeout:
                if attempt == attempts - 1:
                    raise

    def choose_from_menu(self, row: int):
        """Opens the tray menu with the right button and clicks its `row`-th item."""
        menu = self.open_menu()
        self.session.x11.click_menu_row(menu, row, MENU_ROWS)

    def launch_again(self, *args, timeout=10.0):
        """A later launch; returns its completed process."""
        return self.session.run([self.executable, *args], timeout=timeout)

    def wait_exit(self, timeout=15.0) -> int:
        return self.session.wait(self.proc, timeout)

    def output(self) -> str:
        return self.session.output(self.proc)

    def stop(self):
        if self.proc.poll() is None:
            self.session.stop(self.proc)


@contextmanager
def page_session(args=(), env=None, cwd=None, prepare=None, **session_options):
    """The shared start of the tests that drive the page: a hermetic session, the
    probe, the probe build of the program with its window shown and its page
    connected. `prepare(session)` runs before the program starts. Yields
    (session, probe, app, window); stops the program after."""
    from probe import Probe  # the probe is only for the tests that drive the page

    with Probe() as probe, HermeticSession(**session_options) as session:
        if prepare is not None:
            prepare(session)
        app = Quorvelle(session, args=args, probe=True, env=env, cwd=cwd)
        window = app.wait_window()
        probe.wait_connected()
        try:
            yield session, probe, app, window
        finally:
            app.stop()
