#!/usr/bin/python3
"""The shell under a Wayland compositor (weston's headless backend, no X server):
start, a hand-over with a link, the status item's Activate and Quit, and no toolkit
criticals beyond what the headless seat (it has no keyboard) makes GTK say."""

import re
import time
import unittest

from harness import HermeticSession, StatusItem, wait_until
from probe import Probe
from quorvelle_app import Quorvelle

LINK = "quorvelle://mail/inbox/42?user=u1"
IDENTIFIER = "com.dulvex.quorvelle"
# The headless backend's seat has no keyboard; GTK asks for one all the same.
HEADLESS_SEAT = "gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed"


def criticals(output: str) -> list[str]:
    return [line for line in output.splitlines() if re.search(r"-CRITICAL", line) and HEADLESS_SEAT not in line]


class WaylandTest(unittest.TestCase):
    def value(self, probe, cmd, args=None):
        answer = probe.invoke(cmd, args or {})
        self.assertTrue(answer["ok"], f"{cmd}: {answer}")
        return answer["value"]

    def wait_visible(self, probe, visible=True):
        wait_until(lambda: self.value(probe, "window|is_visible") == visible, 30.0, f"is_visible {visible}")

    def test_start_hand_over_status_item_and_quit(self):
        with Probe() as probe, HermeticSession(wayland=True, watcher=True) as session:
            app = Quorvelle(session, probe=True)
            probe.wait_connected(timeout=60)
            self.wait_visible(probe)
            item = StatusItem(session.bus(), session.wait_for_status_item())
            self.assertEqual(item.property("Id"), IDENTIFIER)

            # A later launch with a link, while the window is hidden.
            probe.listen("deep-link://new-url")
            self.value(probe, "window|hide")
            self.wait_visible(probe, False)
            done = app.launch_again(LINK)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(probe.wait_event("deep-link://new-url", timeout=20)[0]["payload"], [LINK])
            self.wait_visible(probe)

            # The status item brings the hidden window back; its menu quits.
            self.value(probe, "window|hide")
            self.wait_visible(probe, False)
            item.activate()
            self.wait_visible(probe)
            quit_id = item.menu_items()[2][0]
            item.click_menu_item(quit_id)
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(criticals(app.output()), [])

    def test_without_a_watcher_there_is_no_status_icon_and_no_critical(self):
        with Probe() as probe, HermeticSession(wayland=True) as session:
            app = Quorvelle(session, probe=True)
            probe.wait_connected(timeout=60)
            self.wait_visible(probe)
            time.sleep(1.0)  # the shell has looked for a watcher by now
            self.assertEqual(self.value(probe, "show_main_window"), None)
            app.stop()
            self.assertEqual(criticals(app.output()), [])


if __name__ == "__main__":
    unittest.main()
