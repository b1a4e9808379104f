#!/usr/bin/python3
"""Nothing the page sends can crash the shell: many file calls in flight, deeply
nested messages, and names that are not UTF-8, all through the real bridge."""

import os
import tempfile
import threading
import time
import unittest
from pathlib import Path

from quorvelle_app import page_session
from test_drop import file_dragged_onto


def nested(levels):
    return "[" * levels + "]" * levels


class CrashTest(unittest.TestCase):
    def assert_alive(self, app, probe):
        time.sleep(0.3)  # a chance for a late crash; the call after it is answered only by a live shell
        self.assertIsNone(app.proc.poll(), f"the shell ended: {app.output()[-2000:]}")
        self.assertEqual(probe.invoke("app|version")["value"], "1.0.0")

    def test_many_file_calls_in_flight(self):
        with page_session() as (session, probe, app, _):
            downloads = str(session.home / "Downloads")
            cases = [
                ("fs|exists", {"path": downloads + "/here.txt"}),
                ("fs|exists", {"path": "/etc/passwd"}),  # refused by the scope
                ("fs|read_file", {"path": "/etc/hostname"}),  # refused by the scope
                ("fs|read_file", {"path": downloads + "/missing.txt"}),  # fails on the pool
            ]
            results = []

            def burst(cmd, args):
                answer = probe.request("bench", timeout=300, cmd=cmd, args=args, count=1500)
                results.append(answer)

            threads = [threading.Thread(target=burst, args=cases[i % len(cases)]) for i in range(24)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join(320)
            self.assertEqual(len(results), 24)
            self.assert_alive(app, probe)
            # Refused and failed calls were answered as such, not lost.
            self.assertFalse(probe.invoke("fs|read_file", {"path": "/etc/hostname"})["ok"])
            self.assertFalse(probe.invoke("fs|exists", {"path": downloads + "/here.txt"})["value"])
            app.stop()

    def test_deep_nesting_is_refused_at_parse_time(self):
        with page_session() as (session, probe, app, _):
            deep = nested(300_000)
            cases = [
                '{"id": 1, "cmd": "fs|exists", "args": {"path": ' + deep + "}}",
                '{"id": 2, "cmd": "send_link_notification", "args": {"title": ' + deep + ', "body": "b", "url": "u"}}',
                '{"id": 3, "cmd": "set_badge", "args": {"count": 1, "x": ' + nested(257) + "}}",
            ]
            for message in cases:
                with self.subTest(message=message[:50]):
                    answer = probe.raw(message)
                    self.assertFalse(answer["ok"])
                    self.assertIn("nested deeper than 256 levels", answer["error"])
            self.assertTrue(probe.raw('{"id": 4, "cmd": "set_badge", "args": {"count": 1, "x": ' + nested(200) + "}}")["ok"])
            self.assert_alive(app, probe)
            app.stop()

    def test_a_start_folder_that_is_not_utf8(self):
        odd = Path(tempfile.mkdtemp()).joinpath(os.fsdecode(b"start-\xff"))
        odd.mkdir()
        with page_session(cwd=odd) as (session, probe, app, _):
            answer = probe.invoke("path|resolve", {"paths": ["letter.txt"]})
            self.assertFalse(answer["ok"])
            self.assertIn("not UTF-8", answer["error"])
            self.assert_alive(app, probe)
            app.stop()

    def test_a_dropped_file_whose_name_is_not_utf8(self):
        folder = Path(tempfile.mkdtemp())
        dropped = folder / os.fsdecode(b"letter-\xff.txt")
        dropped.write_text("hello")
        with page_session() as (session, probe, app, window):
            probe.listen("webshell://drag-drop")
            with file_dragged_onto(session, window, dropped):
                event = probe.wait_event("webshell://drag-drop", timeout=15)[0]
                self.assertEqual(event["payload"]["paths"], [str(folder / "letter-\ufffd.txt")])
            self.assert_alive(app, probe)
            app.stop()


if __name__ == "__main__":
    unittest.main()
