#!/usr/bin/python3
"""Close to tray, the tray icon and its menu, close-to-tray off, and a hidden start."""

import time
import unittest

from harness import HermeticSession, wait_until
from quorvelle_app import page_session, Quorvelle


class TrayTest(unittest.TestCase):
    def test_close_hides_and_a_left_click_brings_it_back(self):
        with HermeticSession() as session:
            app = Quorvelle(session)
            window = app.wait_window()
            app.tray_icon()  # wait until the icon is embedded
            session.x11.close_window_id(window)
            app.wait_shown(window, shown=False)
            time.sleep(0.5)  # a chance for a close that ends the program after all
            self.assertIsNone(app.proc.poll(), "closing the window ended the program")
            self.assertEqual(len(session.x11.tray_icons(session.tray_window)), 1)

            app.left_click_until_shown(window)
            wait_until(lambda: session.x11.active_window() == window, 30.0, "the window to take the focus")
            self.assertEqual(session.x11.popup_windows(), set(), "a left click must not open the menu")
            app.stop()

    def test_right_click_opens_the_menu_without_showing_the_window(self):
        with HermeticSession() as session:
            app = Quorvelle(session)
            window = app.wait_window()
            session.x11.close_window_id(window)
            app.wait_shown(window, shown=False)
            menu = app.open_menu()
            self.assertGreater(menu.window.height, 0)
            time.sleep(0.5)  # a chance for the menu to show the window, which it must not
            self.assertFalse(app.window_shown(window))
            app.stop()

    def test_new_letter_shows_the_window_then_the_page_hears_tray_compose(self):
        with page_session() as (session, probe, app, window):
            probe.listen("tray:compose")
            session.x11.close_window_id(window)
            app.wait_shown(window, shown=False)

            app.choose_from_menu(2)
            events = probe.wait_event("tray:compose")
            self.assertEqual(events[0]["payload"], None)
            self.assertTrue(app.window_shown(window))
            app.stop()

    def test_quit_from_the_menu_ends_with_exit_code_zero(self):
        with HermeticSession() as session:
            app = Quorvelle(session)
            app.wait_window()
            app.choose_from_menu(3)
            self.assertEqual(app.wait_exit(), 0)

    def test_show_from_the_menu(self):
        with HermeticSession() as session:
            app = Quorvelle(session)
            window = app.wait_window()
            session.x11.close_window_id(window)
            app.wait_shown(window, shown=False)
            app.choose_from_menu(1)
            app.wait_shown(window)
            app.stop()

    def test_close_with_close_to_tray_off_ends_with_exit_code_zero(self):
        with page_session() as (session, probe, app, window):
            self.assertEqual(probe.invoke("set_desktop_prefs", {"closeToTray": False}), {"id": 1, "ok": True, "value": None})
            session.x11.close_window_id(window)
            self.assertEqual(app.wait_exit(), 0)

    def test_hidden_start_shows_only_the_tray_icon(self):
        for args, hidden in ((["--hidden"], True), (["--HIDDEN"], False), (["--hidden=1"], False)):
            with self.subTest(args=args), HermeticSession() as session:
                app = Quorvelle(session, args=args)
                app.tray_icon()  # wait until the icon is embedded
                window = app.main_window_any_state()
                if hidden:
                    # A chance for a wrong show: a hidden start never maps the window.
                    time.sleep(1.0)
                    self.assertFalse(app.window_shown(window))
                    app.left_click_until_shown(window)
                else:
                    app.wait_shown(window, timeout=30)
                app.stop()

    def test_start_hand_over_and_quit_leave_no_toolkit_criticals(self):
        # The icon once took a second window at start whose map GTK thawed
        # once too often; each start is a fresh chance, so a few are taken.
        for attempt in range(3):
            with self.subTest(attempt=attempt), HermeticSession() as session:
                app = Quorvelle(session)
                window = app.wait_window()
                icon = app.tray_icon()
                name = session.x11.tool(["xprop", "-id", str(icon.id), "WM_CLASS"]).stdout
                self.assertIn('"main", "main"', name, "the icon's window is named after the tray's id")
                session.x11.close_window_id(window)
                app.wait_shown(window, shown=False)
                done = app.launch_again()
                self.assertEqual(done.returncode, 0, done.stderr)
                app.wait_shown(window)
                app.choose_from_menu(3)
                self.assertEqual(app.wait_exit(), 0)
                log = app.output()
                self.assertNotIn("-CRITICAL", log)


if __name__ == "__main__":
    unittest.main()
