#!/usr/bin/python3
"""The command bridge from the real page: bad input gets a clear answer and the shell runs on."""

import json
import tempfile
import time
import unittest
from pathlib import Path

from quorvelle_app import page_session


class BridgeTest(unittest.TestCase):
    def test_bad_messages_grant_refusals_and_commands_from_the_page(self):
        with page_session() as (session, probe, app, window):

            raw_cases = [
                ("{not json", "invalid message: not a JSON object"),
                (json.dumps({"cmd": "set_badge", "args": {"count": 1}}), "invalid message: no id"),
                (json.dumps({"id": 5, "args": {}}), "invalid message: no command name"),
                (json.dumps({"id": 5, "cmd": "set_badge", "args": [1]}), "invalid message: args must be an object"),
                (json.dumps([1, 2, 3]), "invalid message: not a JSON object"),
                (42, "invalid message: expected JSON text"),
            ]
            for message, expected in raw_cases:
                with self.subTest(message=str(message)[:40]):
                    answer = probe.raw(message)
                    self.assertFalse(answer["ok"])
                    self.assertIn(expected, answer["error"])

            calls = [
                ("process|exit", {"code": 3}, "process|exit not allowed"),
                ("fs|remove", {"path": "/tmp/x"}, "fs|remove not allowed"),
                ("window|close", {}, "window|close not allowed"),
                ("nosuch|thing", {}, "Command nosuch|thing not found"),
                ("Set_Badge", {"count": 1}, "Command Set_Badge not found"),
                ("set_badge", {"count": "x" * 10_000_000}, "type must be number, but is string"),
                ("set_badge", {"count": -1}, "invalid args `count` for command `set_badge`"),
            ]
            for cmd, args, expected in calls:
                with self.subTest(cmd=cmd):
                    answer = probe.invoke(cmd, args, timeout=60)
                    self.assertFalse(answer["ok"], answer)
                    self.assertIn(expected, answer["error"])

            self.assertEqual(probe.invoke("set_badge", {"count": 4294967295})["value"], None)
            self.assertEqual(probe.invoke("request_apple_notifications", {"x": 1})["value"], False)
            self.assertEqual(probe.invoke("take_notification_link")["value"], None)
            self.assertEqual(probe.invoke("app|version")["value"], "1.0.0")
            time.sleep(0.3)
            self.assertIsNone(app.proc.poll(), "bad input ended the shell")
            app.stop()

    def test_the_window_survives_a_process_exit_request(self):
        with page_session() as (session, probe, app, window):
            self.assertFalse(probe.invoke("process|exit", {"code": 0})["ok"])
            time.sleep(0.5)  # a chance for a refused exit to end the program after all
            self.assertIsNone(app.proc.poll())
            self.assertTrue(app.window_shown(window))
            app.stop()

    def test_the_benchmark_record_times_every_call_by_the_shells_clock(self):
        record = Path(tempfile.mkdtemp()) / "calls.txt"
        with page_session(env={"WEBSHELL_CALL_TIMINGS": str(record)}) as (session, probe, app, window):
            self.assertFalse(probe.raw("{not json")["ok"])
            self.assertTrue(probe.invoke("set_badge", {"count": 2})["ok"])
            self.assertFalse(probe.invoke("fs|remove", {"path": "/tmp/x"})["ok"])
            self.assertTrue(probe.request("bench", cmd="take_notification_link", args={}, count=50)["ok"])
            app.stop()
            self.assertTrue(record.exists(), app.output())
        lines = [line.split() for line in record.read_text().splitlines()]
        names = [fields[0] for fields in lines]
        self.assertIn("__ready", names)
        start = names.index("-")  # the refused message, named by nothing
        calls = names[start:]
        # The page's own calls (its listener registration, its notification link once) come
        # whenever its start gets there: on a loaded machine among the test's own. The test's own
        # calls are found in the order it made them, each after the one before.
        ours = ["-", "set_badge", "fs|remove"] + ["take_notification_link"] * 50
        found = 0
        for name in calls:
            if found < len(ours) and name == ours[found]:
                found += 1
        self.assertEqual(found, len(ours), f"the test's calls, in order, among {calls}")
        self.assertEqual((calls.count("-"), calls.count("fs|remove")), (1, 1), calls)
        times = [tuple(int(value) for value in fields[1:]) for fields in lines]
        for received, handed, returned in times:
            self.assertLessEqual(received, handed)
            self.assertLessEqual(handed, returned)
        arrivals = [received for received, _, _ in times]
        self.assertEqual(arrivals, sorted(arrivals), "one line per call, in the order they came")


if __name__ == "__main__":
    unittest.main()
