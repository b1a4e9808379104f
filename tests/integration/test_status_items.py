#!/usr/bin/python3
"""The tray as panels show it today: a status item registered with the watcher on
the session bus, its menu over dbusmenu; and a session with no tray at all, where
closing the window minimises it instead of hiding it beyond reach."""

import time
import unittest

from harness import HermeticSession, StatusItem, wait_until
from quorvelle_app import Quorvelle, page_session

MENU = [("show", "Открыть Quorvelle"), ("compose", "Новое письмо"), ("quit", "Выйти")]
# Panels keep their per-item choices under the item's id: the application's, not the tray's "main".
IDENTIFIER = "com.dulvex.quorvelle"


def wm_state(session, window) -> str:
    """The ICCCM state the window manager gave the window ("Normal", "Iconic", "Withdrawn")."""
    text = session.x11.tool(["xprop", "-id", str(window), "WM_STATE"]).stdout
    for line in text.splitlines():
        if "window state:" in line:
            return line.split(":", 1)[1].strip()
    return "Withdrawn"


def own_tray_icons(session, app) -> set:
    """The XEmbed tray icons of the program: the icon it makes once it knows no watcher takes its item."""
    found = set()
    for window in session.x11.windows_of(app.proc.pid, visible_only=False):
        if "_XEMBED_INFO(" in session.x11.tool(["xprop", "-id", str(window), "_XEMBED_INFO"], check=False).stdout:
            found.add(window)
    return found


def wait_no_watcher_seen(session, app, before=frozenset()):
    """Waits until the program has made an icon of its own (one not in `before`): it has seen that
    there is no watcher."""
    wait_until(lambda: own_tray_icons(session, app) - before, 30.0, "the program's own tray icon (no watcher)")


def wait_iconic(session, app, window):
    wait_until(lambda: wm_state(session, window) == "Iconic", 30.0, "the window to be minimised")
    time.sleep(0.3)
    assert app.proc.poll() is None, "closing the window ended the program"


class StatusItemTest(unittest.TestCase):
    def test_the_item_registers_with_its_properties_and_the_menu_of_three_items(self):
        with HermeticSession(watcher=True) as session:
            app = Quorvelle(session)
            app.wait_window()
            item = StatusItem(session.bus(), session.wait_for_status_item())
            self.assertEqual(item.property("Id"), IDENTIFIER)
            self.assertEqual(item.property("Title"), "Quorvelle")
            self.assertEqual(item.property("Status"), "Active")
            self.assertEqual(item.property("ToolTip")[2], "Quorvelle")
            width, height, pixels = item.property("IconPixmap")[0]
            self.assertGreater(width, 0)
            self.assertEqual(len(pixels), width * height * 4, "ARGB32, four bytes a pixel")
            self.assertEqual([props["label"] for _, props in item.menu_items()], [label for _, label in MENU])
            self.assertTrue(all(props["enabled"] for _, props in item.menu_items()))
            # The status item stands in for the XEmbed icon: no second icon.
            self.assertEqual(session.x11.tray_icons(session.tray_window), [])
            app.stop()

    def test_activate_and_the_menu_items_do_what_the_tray_does(self):
        with page_session(watcher=True) as (session, probe, app, window):
            probe.listen("tray:compose")
            item = StatusItem(session.bus(), session.wait_for_status_item())
            ids = [item_id for item_id, _ in item.menu_items()]

            session.x11.close_window_id(window)
            app.wait_shown(window, shown=False)  # hidden: the item is on screen
            item.activate()
            app.wait_shown(window)

            session.x11.close_window_id(window)
            app.wait_shown(window, shown=False)
            item.click_menu_item(ids[0])
            app.wait_shown(window)

            session.x11.close_window_id(window)
            app.wait_shown(window, shown=False)
            item.click_menu_item(ids[1])
            self.assertEqual(probe.wait_event("tray:compose")[0]["payload"], None)
            # The page may hear of the letter before the window is shown again.
            app.wait_shown(window)

            item.click_menu_item(ids[2])
            self.assertEqual(app.wait_exit(), 0)

    def test_the_item_registers_again_when_a_watcher_comes_back(self):
        with HermeticSession(watcher=True, tray=False) as session:
            app = Quorvelle(session)
            window = app.wait_window()
            first = session.wait_for_status_item()
            icons = own_tray_icons(session, app)
            session.stop_watcher()
            # No watcher and no tray: a close must leave the window within reach.
            wait_no_watcher_seen(session, app, icons)
            session.x11.close_window_id(window)
            wait_iconic(session, app, window)
            session.x11.activate(window)
            app.wait_shown(window)

            session.start_watcher()
            again = session.wait_for_status_item(count=2)
            self.assertEqual(again["service"], first["service"])
            session.x11.close_window_id(window)
            app.wait_shown(window, shown=False)
            StatusItem(session.bus(), again).activate()
            app.wait_shown(window)
            app.stop()


class NoTrayTest(unittest.TestCase):
    def test_with_no_tray_at_all_closing_minimises_and_the_window_stays_reachable(self):
        with HermeticSession(tray=False) as session:
            app = Quorvelle(session)
            window = app.wait_window()
            wait_no_watcher_seen(session, app)
            session.x11.close_window_id(window)
            wait_iconic(session, app, window)
            # The taskbar's way back, and a later launch's.
            session.x11.activate(window)
            app.wait_shown(window)
            self.assertEqual(wm_state(session, window), "Normal")
            session.x11.close_window_id(window)
            wait_iconic(session, app, window)
            done = app.launch_again()
            self.assertEqual(done.returncode, 0, done.stderr)
            wait_until(lambda: wm_state(session, window) == "Normal", 30.0, "the window to come back")
            self.assertNotIn("-CRITICAL", app.output())
            app.stop()


if __name__ == "__main__":
    unittest.main()
