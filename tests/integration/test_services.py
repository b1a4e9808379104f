#!/usr/bin/python3
"""Each service the page calls within its grant, once, from the real page in the real shell.

Run: QUORVELLE_PROBE_EXE=build/quorvelle-probe /usr/bin/python3 tests/integration/test_services.py
"""

import base64
import http.server
import os
import socketserver
import threading
import time
import unittest

from harness import HermeticSession
from probe import Probe
from quorvelle_app import Quorvelle

IDENTIFIER = "com.dulvex.quorvelle"
# The probe build's default server, and so the update feed's.
FEED_ADDRESS = ("127.0.0.1", 8787)


class NoUpdateFeed(socketserver.ThreadingMixIn, http.server.HTTPServer):
    """Answers 204 (no update) on the feed's path and 404 elsewhere; remembers what was asked."""

    daemon_threads = True
    allow_reuse_address = True

    def __init__(self):
        self.requests = []
        feed = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                feed.requests.append((self.path, self.headers.get("Accept")))
                self.send_response(204 if self.path.startswith("/api/v1/updates/") else 404)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        try:
            super().__init__(FEED_ADDRESS, Handler)
        except OSError as error:
            raise RuntimeError(f"the probe build's update feed is {FEED_ADDRESS}, which is taken "
                               f"(is the contract service running?): {error}") from None
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.shutdown()
        self.server_close()


class ServicesTest(unittest.TestCase):
    def test_each_service_once_from_the_page(self):
        with NoUpdateFeed() as feed, Probe() as probe, HermeticSession() as session:
            app = Quorvelle(session, probe=True)
            app.wait_window()
            probe.wait_connected()

            def value(cmd, args=None):
                answer = probe.invoke(cmd, args or {})
                self.assertTrue(answer["ok"], f"{cmd}: {answer}")
                return answer["value"]

            def refusal(cmd, args):
                answer = probe.invoke(cmd, args)
                self.assertFalse(answer["ok"], f"{cmd} was allowed: {answer}")
                return answer["error"]

            with self.subTest("application"):
                self.assertEqual(value("app|version"), "1.0.0")

            with self.subTest("start with the system"):
                entry = session.config_home / "autostart" / f"{IDENTIFIER}.desktop"
                self.assertIsNone(value("autostart|enable"))
                self.assertTrue(entry.is_file())
                exec_line = [line for line in entry.read_text().splitlines() if line.startswith("Exec=")]
                self.assertEqual(exec_line, [f'Exec="{os.path.realpath(app.executable)}" "--hidden"'])
                self.assertTrue(value("autostart|is_enabled"))
                self.assertIsNone(value("autostart|disable"))
                self.assertFalse(entry.exists())
                self.assertFalse(value("autostart|is_enabled"))

            with self.subTest("link schemes"):
                self.assertIsNone(value("deep-link|get_current"), "started without a link")

            with self.subTest("file access"):
                downloads = value("path|resolve_directory", {"directory": "DOWNLOAD"})
                self.assertEqual(downloads, str(session.home / "Downloads"))
                self.assertIsNone(value("fs|mkdir", {"path": downloads, "recursive": True}))
                data = bytes(range(256)) * 3
                target = f"{downloads}/attachment.bin"
                self.assertIsNone(value("fs|write_file", {"path": target, "data": base64.b64encode(data).decode()}))
                self.assertEqual((session.home / "Downloads" / "attachment.bin").read_bytes(), data)

                webview_data = session.data_home / IDENTIFIER / "EBWebView"
                error = refusal("fs|write_file", {"path": str(webview_data / "Cookies-x"), "data": "aGk="})
                self.assertIn("not allowed", error)
                self.assertFalse((webview_data / "Cookies-x").exists())

            with self.subTest("opener"):
                self.assertIn("Not allowed to open url", refusal("opener|open_url", {"url": "ftp://example.com/f"}))

            with self.subTest("notifications"):
                self.assertTrue(value("notification|is_permission_granted"))

            with self.subTest("window"):
                self.assertFalse(value("window|is_fullscreen"))

            with self.subTest("updater"):
                self.assertIsNone(value("updater|check"), "a 204 feed offers no update")
                self.assertEqual(feed.requests, [("/api/v1/updates/linux/x86_64/1.0.0", "application/json")])

            with self.subTest("process"):
                self.assertIn("process|exit not allowed", refusal("process|exit", {"code": 0}))
                time.sleep(0.3)  # a chance for a refused exit to end the program after all
                self.assertIsNone(app.proc.poll(), "the page ended the program")

            app.stop()


if __name__ == "__main__":
    unittest.main()
