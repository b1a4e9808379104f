#!/usr/bin/python3
"""Raising the window where the desktop prevents focus stealing: a later launch's
startup token, and a clicked toast's activation token, reach the window it raises."""

import unittest

from harness import HermeticSession, wait_until
from harness.fake_notifyd import activation_token
from probe import Probe
from quorvelle_app import Quorvelle


def startup_id(session, window) -> str:
    text = session.x11.tool(["xprop", "-id", str(window), "-notype", "_NET_STARTUP_ID"]).stdout
    return text.partition("=")[2].strip().strip('"') if "=" in text else ""


class RaisingTest(unittest.TestCase):
    def test_a_later_launch_hands_over_its_startup_token(self):
        cases = (
            ({"DESKTOP_STARTUP_ID": "later-launch-1_TIME4242"}, "later-launch-1_TIME4242"),
            # A compositor's token wins over the X11 one.
            ({"XDG_ACTIVATION_TOKEN": "wayland-token-2", "DESKTOP_STARTUP_ID": "x11-id-2_TIME5"}, "wayland-token-2"),
        )
        with HermeticSession() as session:
            app = Quorvelle(session)
            window = app.wait_window()
            for env, token in cases:
                with self.subTest(env=env):
                    session.x11.close_window_id(window)
                    app.wait_shown(window, shown=False)
                    done = session.run([app.executable], env=env)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    app.wait_shown(window)
                    wait_until(lambda: startup_id(session, window) == token, 30.0, f"_NET_STARTUP_ID {token}")
                    self.assertIn(f"activation token {token}\n", app.output())
            app.stop()

    def test_a_clicked_toast_raises_the_window_with_the_clicks_token(self):
        with Probe() as probe, HermeticSession() as session:
            app = Quorvelle(session, probe=True)
            window = app.wait_window()
            app.tray_icon()  # the link schemes are registered by now
            probe.wait_connected()
            sent = probe.invoke("send_link_notification", {"title": "Ann", "body": "Hi", "url": "/mail/inbox/7"})
            self.assertTrue(sent["ok"], sent)
            toast = session.wait_for_notification(lambda n: n.summary == "Ann")
            session.x11.close_window_id(window)
            app.wait_shown(window, shown=False)
            session.click_notification(toast.id)
            app.wait_shown(window, timeout=20)
            token = activation_token(toast.id)
            wait_until(lambda: f"activation token {token}\n" in app.output(), 30.0, f"the shell to raise with {token}")
            app.stop()

    def test_the_oldest_toasts_are_forgotten_once_many_stay_open(self):
        with Probe() as probe, HermeticSession() as session:
            app = Quorvelle(session, probe=True)
            window = app.wait_window()
            app.tray_icon()
            probe.wait_connected()
            probe.listen("deep-link://new-url")
            for n in range(70):
                self.assertTrue(probe.invoke("send_link_notification", {"title": f"m{n}", "body": "", "url": f"/mail/inbox/{n}"})["ok"])
            toasts = {t.summary: t for t in session.notifications()}
            # The server never said any of them closed; only the newest still open their link.
            session.click_notification(toasts["m0"].id)
            session.click_notification(toasts["m69"].id)
            event = probe.wait_event("deep-link://new-url", timeout=20)[0]
            self.assertEqual(event["payload"], ["quorvelle://mail/inbox/69"])
            self.assertEqual(len(probe.events("deep-link://new-url")), 1)
            app.stop()


if __name__ == "__main__":
    unittest.main()
