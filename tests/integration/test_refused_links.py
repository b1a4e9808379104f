#!/usr/bin/python3
"""A link of one of the program's schemes that is no valid address (a bare "%")
is refused, but never silently: the user gets a notice saying so."""

import time
import unittest

from harness import HermeticSession
from probe import Probe
from quorvelle_app import Quorvelle

REFUSED = "mailto:bob@example.com?subject=100%"


class RefusedLinkTest(unittest.TestCase):
    def test_a_refused_link_from_a_later_launch_gets_a_notice_in_the_systems_language(self):
        cases = (("C.UTF-8", "Quorvelle could not open a link"), ("ru_RU.UTF-8", "Quorvelle не открыл ссылку"))
        for lang, title in cases:
            with self.subTest(lang=lang), Probe() as probe, HermeticSession(env={"LANG": lang}) as session:
                app = Quorvelle(session, probe=True)
                window = app.wait_window()
                probe.wait_connected()
                probe.listen("deep-link://new-url")
                session.x11.close_window_id(window)
                app.wait_shown(window, shown=False)
                done = app.launch_again(REFUSED)
                self.assertEqual(done.returncode, 0, done.stderr)
                notice = session.wait_for_notification(lambda n: n.summary == title)
                self.assertTrue(notice.body.endswith(REFUSED), notice.body)
                self.assertEqual(notice.actions, (), "a notice opens nothing")
                app.wait_shown(window)
                time.sleep(0.5)  # a chance for the refused link to reach the page after all
                self.assertEqual(probe.events("deep-link://new-url"), [])
                app.stop()

    def test_valid_links_and_other_arguments_get_no_notice(self):
        with HermeticSession() as session:
            app = Quorvelle(session)
            app.wait_window()
            for args in (["mailto:bob@example.com?subject=100%25"], ["https://example.com/100%"], ["--hidden"]):
                self.assertEqual(app.launch_again(*args).returncode, 0)
            time.sleep(1.5)  # a chance for a notice that must not come
            self.assertEqual(session.notifications(), [])
            app.stop()

    def test_a_first_launch_with_a_refused_link_gets_the_notice_too(self):
        with HermeticSession() as session:
            app = Quorvelle(session, args=[REFUSED])
            app.wait_window()
            notice = session.wait_for_notification(lambda n: n.summary == "Quorvelle could not open a link")
            self.assertIn(REFUSED, notice.body)
            app.stop()


if __name__ == "__main__":
    unittest.main()
