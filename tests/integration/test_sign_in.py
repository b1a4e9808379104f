#!/usr/bin/python3
"""Signing in through the real window by typing, as a person would: the keyboard
reaches the sign-in form, the server field behind the brand mark points the page
at a contract service on a free port, and the mail route follows."""

import os
import sys
import time
import unittest
from pathlib import Path

from harness import HermeticSession, wait_until
from probe import Probe
from quorvelle_app import Quorvelle

WEB_DIR = Path(__file__).resolve().parents[2] / "web"
NODE = "/usr/bin/node"
TSX = WEB_DIR / "node_modules" / "tsx" / "dist" / "cli.mjs"
ALICE = ("alice@quorvelle.test", "alice-demo-1")


class SignInTest(unittest.TestCase):
    def start_service(self, session: HermeticSession) -> str:
        """The contract service with its demo data; answers its address."""
        proc = session.spawn([NODE, str(TSX), "dev-service/main.ts", "--port", "0"], cwd=WEB_DIR, log_name="dev-service")

        def address():
            first = session.output(proc).splitlines()[:1]
            return first[0].strip() if first and first[0].startswith("http://") else None

        return wait_until(address, 60, "the contract service's address")

    def route(self, probe: Probe) -> str:
        """The in-application route of the page (the shell routes by the address's hash)."""
        href = probe.request("state")["value"]["href"]
        return href.partition("#")[2]

    def keys(self, session: HermeticSession, *names: str):
        for name in names:
            session.x11.tool(["xdotool", "key", "--clearmodifiers", name])
            time.sleep(0.15)

    def type(self, session: HermeticSession, text: str):
        session.x11.tool(["xdotool", "type", "--clearmodifiers", "--delay", "25", text])
        time.sleep(0.2)

    def test_typing_the_sign_in_form_reaches_the_mail_route(self):
        with Probe() as probe, HermeticSession() as session:
            service = self.start_service(session)
            app = Quorvelle(session, probe=True)
            window = app.wait_window()
            probe.wait_connected()
            wait_until(lambda: self.route(probe).startswith("/auth"), 30, "the sign-in page")
            session.x11.activate(window)
            # The address field has the focus on entry; keys typed before it would be lost.
            wait_until(lambda: probe.request("query", selector="[data-field='email']:focus")["value"], 10,
                       "the focus in the address field")
            try:
                email, password = ALICE
                self.type(session, email)
                self.keys(session, "Tab")
                self.type(session, password)
                # Back to the brand mark: five presses reveal the server field.
                self.keys(session, "shift+Tab", "shift+Tab", *["Return"] * 5)
                # Forward past the address, password, submit, "Forgot password?" and
                # "Create account" to the server button, which opens the field.
                self.keys(session, *["Tab"] * 6, "Return")
                self.keys(session, "ctrl+a")
                self.type(session, service)
                self.keys(session, "Return")

                wait_until(lambda: self.route(probe) == "/mail", 30, "the mail route")
                # A user with mailboxes stays in the mail view (no hand-over to the welcome page).
                time.sleep(1.5)  # a chance for a hand-over that must not come
                self.assertEqual(self.route(probe), "/mail")
            except BaseException:
                # The session's folders go when it ends; the picture and the logs stay.
                picture = Path(os.environ.get("TMPDIR", "/tmp")) / "quorvelle-sign-in-failure.png"
                session.x11.screenshot(str(picture), window)
                print(f"window at the failure: {picture}\n{session.diagnostics()}", file=sys.stderr)
                raise
            finally:
                app.stop()


if __name__ == "__main__":
    unittest.main()
