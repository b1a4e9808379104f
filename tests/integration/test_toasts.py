#!/usr/bin/python3
"""Link toasts: shown as typed, a click opens the message in the running window."""

import threading
import time
import unittest

from harness import HermeticSession
from probe import Probe
from quorvelle_app import page_session, Quorvelle

TITLE = "<b>Bob</b> & co"
BODY = "It's \"here\" & <i>more</i>"
PATH = "/mail/inbox/42?user=7&x=1"
LINK = "quorvelle://mail/inbox/42?user=7&x=1"


def notify(probe, title=TITLE, body=BODY, url=PATH):
    return probe.invoke("send_link_notification", {"title": title, "body": body, "url": url})


class ToastTest(unittest.TestCase):
    def test_a_toast_shows_as_typed_and_a_click_opens_its_message(self):
        with Probe() as probe, HermeticSession() as session:
            app = Quorvelle(session, probe=True)
            window = app.wait_window()
            app.tray_icon()  # the setup hook registered the link schemes
            probe.wait_connected()
            probe.listen("deep-link://new-url")

            answer = notify(probe)
            self.assertTrue(answer["ok"], answer)
            self.assertIsNone(answer["value"])
            toast = session.wait_for_notification(lambda n: n.summary == TITLE)
            self.assertEqual(toast.body, BODY)
            self.assertEqual(toast.app_name, "com.dulvex.quorvelle")
            self.assertIn("default", toast.action_map)

            session.x11.close_window_id(window)
            app.wait_shown(window, shown=False)
            session.click_notification(toast.id)
            event = probe.wait_event("deep-link://new-url", timeout=20)[0]
            self.assertEqual(event["payload"], [LINK])
            app.wait_shown(window)
            self.assertIsNone(app.proc.poll())
            app.stop()

    def test_refusals_and_a_forbidden_character(self):
        with page_session() as (session, probe, app, window):
            for url in ("/mail", "/Mail/x", "//mail/x", "/mail/a\nb"):
                with self.subTest(url=url):
                    self.assertEqual(notify(probe, url=url)["error"], "Invalid notification link")
            bad = notify(probe, title="Bob\u0001")
            self.assertFalse(bad["ok"])
            self.assertIn("The XML document could not be loaded", bad["error"])
            self.assertEqual([n for n in session.notifications()], [])
            self.assertTrue(notify(probe, url="/mail/" + "a" * 2042)["ok"])
            app.stop()

    def test_two_toasts_at_once_both_answer(self):
        with page_session() as (session, probe, app, window):
            answers = [None, None]

            def send(i):
                answers[i] = notify(probe, title=f"Message {i}", url=f"/mail/inbox/{i}")

            threads = [threading.Thread(target=send, args=(i,)) for i in range(2)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join(30)
            self.assertEqual([a["ok"] for a in answers], [True, True])
            summaries = sorted(n.summary for n in session.notifications())
            self.assertEqual(summaries, ["Message 0", "Message 1"])
            app.stop()

    def test_without_a_notification_service_the_call_fails_and_the_shell_runs_on(self):
        with page_session(notifications=False) as (session, probe, app, window):
            answer = notify(probe)
            self.assertFalse(answer["ok"])
            self.assertIn("The notification could not be shown", answer["error"])
            time.sleep(0.3)  # a chance for the failed call to take the shell down
            self.assertIsNone(app.proc.poll())
            self.assertTrue(probe.invoke("show_main_window")["ok"])
            app.stop()


if __name__ == "__main__":
    unittest.main()
