#!/usr/bin/python3
"""Links in the real window: a link handed to the running instance, the link
the program starts with and a clicked toast each end on their route; the page
keeps to a desktop window's manners (no context menu on plain text, one on a
selection; F5 and Ctrl+R do not reload)."""

import os
import sys
import time
import unittest
from contextlib import contextmanager
from pathlib import Path

from harness import HermeticSession, wait_until
from probe import Probe
from quorvelle_app import Quorvelle

TOKEN = "t" * 24


class CountingProbe(Probe):
    """Counts the page's connections: a reload connects anew."""

    def __init__(self):
        self.connections = 0
        super().__init__()

    def _handshake(self, conn):
        super()._handshake(conn)
        self.connections += 1


def route(probe: Probe) -> str:
    """The in-application route (the shell routes by the address's hash)."""
    return probe.request("state")["value"]["href"].partition("#")[2]


def wait_route(probe: Probe, expected: str, timeout=30.0):
    wait_until(lambda: route(probe) == expected, timeout, f"the route {expected} (now {route(probe)!r})")


def on_failure(session, window, name):
    picture = Path(os.environ.get("TMPDIR", "/tmp")) / f"quorvelle-{name}-failure.png"
    try:
        session.x11.screenshot(str(picture), window)
    except Exception:  # the window may be gone
        pass
    print(f"window at the failure: {picture}\n{session.diagnostics()}", file=sys.stderr)


@contextmanager
def running_app(probe, session, name, args=(), tray=False):
    """The program in the session with the probe connected; a failure inside the
    block leaves a picture of the window and the session's diagnostics, and the
    program always stops. With `tray`, it waits for the tray icon, by which time
    the link schemes are registered."""
    app = Quorvelle(session, args=args, probe=True)
    window = app.wait_window()
    if tray:
        app.tray_icon()
    probe.wait_connected()
    try:
        yield app, window
    except BaseException:
        on_failure(session, window, name)
        raise
    finally:
        app.stop()


class AppLinksTest(unittest.TestCase):
    def test_a_link_handed_to_the_running_instance_lands_on_its_route(self):
        with (
            Probe() as probe,
            HermeticSession() as session,
            running_app(probe, session, "handed-link") as (app, window),
        ):
            # Signed out, the first page is the sign-in page.
            wait_route(probe, "/auth")
            session.x11.close_window_id(window)
            app.wait_shown(window, shown=False)
            done = app.launch_again(f"quorvelle://reset?token={TOKEN}&utm=x")
            self.assertEqual(done.returncode, 0, done.stderr)
            # The intake raises the window and routes the link, minus what the grammar drops.
            app.wait_shown(window)
            wait_route(probe, f"/reset?token={TOKEN}")

            # A link that needs sign-in waits for it on the sign-in page.
            self.assertEqual(app.launch_again("quorvelle://mail/inbox/42").returncode, 0)
            wait_route(probe, "/auth?next=/mail/inbox/42")

            # A link the grammar refuses changes nothing.
            self.assertEqual(app.launch_again("quorvelle://mail/a/b/c").returncode, 0)
            time.sleep(1.5)  # a chance for the refused link to move the page
            self.assertEqual(route(probe), "/auth?next=/mail/inbox/42")

    def test_the_link_the_program_starts_with_lands_on_its_route(self):
        with (
            Probe() as probe,
            HermeticSession() as session,
            running_app(probe, session, "start-link", args=[f"quorvelle://reset?token={TOKEN}"]) as (app, window),
        ):
            wait_route(probe, f"/reset?token={TOKEN}")

    def test_a_clicked_toast_opens_its_message_route(self):
        with (
            Probe() as probe,
            HermeticSession() as session,
            running_app(probe, session, "toast-link", tray=True) as (app, window),
        ):
            wait_route(probe, "/auth")
            sent = probe.invoke("send_link_notification", {"title": "Ann", "body": "Hello", "url": "/mail/inbox/42"})
            self.assertTrue(sent["ok"], sent)
            toast = session.wait_for_notification(lambda n: n.summary == "Ann")
            session.x11.close_window_id(window)
            app.wait_shown(window, shown=False)
            session.click_notification(toast.id)
            app.wait_shown(window)
            wait_route(probe, "/auth?next=/mail/inbox/42")


class DesktopManners(unittest.TestCase):
    def point(self, probe, session, window, selector):
        """Root coordinates of a spot on the first shown match's text."""
        found = wait_until(
            lambda: [e for e in probe.request("query", selector=selector)["value"] if e["width"] > 0], 20, selector
        )[0]
        info = session.x11.window_info(window)
        return int(info.x + found["x"] + min(found["width"] / 2, 30)), int(info.y + found["y"] + found["height"] / 2)

    def type(self, session, *keys, text=None):
        if text is not None:
            session.x11.tool(["xdotool", "type", "--clearmodifiers", "--delay", "25", text])
        for key in keys:
            session.x11.tool(["xdotool", "key", "--clearmodifiers", key])
            time.sleep(0.15)

    def menu_opens(self, session, x, y, patience=2.5) -> bool:
        """Whether a right click opens a menu within `patience` seconds: a short chance for a menu
        that must not come, a generous ceiling for one that must."""
        before = session.x11.popup_windows()
        session.x11.click(x, y, button=3)
        try:
            session.x11.wait_for_popup(before, timeout=patience)
        except Exception:
            return False
        session.x11.tool(["xdotool", "key", "Escape"])
        wait_until(lambda: not (session.x11.popup_windows() - before), 30, "the menu to close")
        return True

    def test_a_context_menu_only_on_a_selection_and_no_reload_keys(self):
        with (
            CountingProbe() as probe,
            HermeticSession() as session,
            running_app(probe, session, "manners") as (app, window),
        ):
            wait_route(probe, "/auth")
            session.x11.activate(window)
            time.sleep(1.0)
            # Plain page text: no menu (the page would offer Back, Reload and the like).
            x, y = self.point(probe, session, window, "h1")
            self.assertFalse(self.menu_opens(session, x, y), "a menu opened on plain text")

            # A sign-in that cannot reach a server shows its error as selectable text.
            session.x11.click(*self.point(probe, session, window, "input[type=email]"))
            self.type(session, "Tab", text="ann@example.com")
            self.type(session, "Return", text="not-the-password")
            x, y = self.point(probe, session, window, '[data-slot="form-error"]')
            self.assertFalse(self.menu_opens(session, x, y), "a menu opened on text that is not selected")
            # Select the word under the pointer (it is still there), then ask again on it.
            session.x11.tool(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])
            time.sleep(0.3)
            self.assertTrue(self.menu_opens(session, x, y, patience=30), "no menu on the selected text")

            connections = probe.connections
            for key in ("F5", "ctrl+r", "ctrl+shift+r"):
                session.x11.tool(["xdotool", "key", "--clearmodifiers", key])
            time.sleep(3.0)  # a chance for a reload, which must not come
            self.assertEqual(probe.connections, connections, "the page was reloaded")
            self.assertEqual(route(probe), "/auth")


if __name__ == "__main__":
    unittest.main()
