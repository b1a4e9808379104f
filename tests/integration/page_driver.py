"""The page in the real window, for tests that use it as a person would: the
contract service started inside the session, and the probe's view of the page
(its route, what a selector finds and where), with the keyboard to type."""

import json
import os
import sys
import time
import urllib.request
from pathlib import Path

from harness import HermeticSession, WaitTimeout, wait_until

WEB_DIR = Path(__file__).resolve().parents[2] / "web"
NODE = "/usr/bin/node"
TSX = WEB_DIR / "node_modules" / "tsx" / "dist" / "cli.mjs"


class ContractService:
    """The contract service with its demo data, started inside the session."""

    def __init__(self, session: HermeticSession):
        proc = session.spawn([NODE, str(TSX), "dev-service/main.ts", "--port", "0"], cwd=WEB_DIR, log_name="dev-service")

        def address():
            first = session.output(proc).splitlines()[:1]
            return first[0].strip() if first and first[0].startswith("http://") else None

        self.url = wait_until(address, 60, "the contract service's address")

    def call(self, method, path, body=None, token=None):
        request = urllib.request.Request(self.url + path, method=method,
                                         data=None if body is None else json.dumps(body).encode(),
                                         headers={"Content-Type": "application/json"})
        if token:
            request.add_header("Authorization", f"Bearer {token}")
        with urllib.request.urlopen(request, timeout=20) as answer:
            text = answer.read()
            return json.loads(text) if text else None

    def sign_in(self, account) -> str:
        """Signs `account` (address, password) in through the REST contract; answers the token."""
        email, password = account
        return self.call("POST", "/api/v1/auth/login", {
            "email": email, "password": password, "device": {"name": "Test", "platform": "web"},
        })["token"]

    def control(self, action, body=None):
        return self.call("GET" if body is None else "POST", "/__control/" + action, body)


class PageDriving:
    """For a test case that holds `self.probe`, `self.session` and `self.window`."""

    key_pause = 0.1

    def state(self):
        return self.probe.request("state")["value"]

    def route(self) -> str:
        return self.state()["href"].partition("#")[2]

    def query(self, selector):
        return self.probe.request("query", selector=selector)["value"]

    def wait_for(self, selector, timeout=20.0, text=None):
        """The first visible match of `selector` (holding `text`, when given)."""
        def found():
            return [hit for hit in self.query(selector) if hit["width"] > 0 and (text is None or text in hit["text"])]

        return wait_until(found, timeout, f"{selector}{'' if text is None else f' with {text!r}'} on the page")[0]

    def settled(self, selector, hit, timeout=20.0, text=None):
        """The control's box once it stops moving: a wheel scroll, a reflow (a new language's
        longer texts) or rows drawn again from a service answer go on after the page answered,
        and a click at the box measured meanwhile lands beside the control."""
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            time.sleep(0.15)
            again = self.wait_for(selector, timeout, text)
            if all(abs(again[k] - hit[k]) < 1 for k in ("x", "y", "width", "height")):
                return again
            hit = again
        return hit

    def keys(self, *names):
        for name in names:
            self.session.x11.tool(["xdotool", "key", "--clearmodifiers", name])
            time.sleep(self.key_pause)

    def type(self, text):
        self.session.x11.tool(["xdotool", "type", "--clearmodifiers", "--delay", "25", text])

    def wait_value(self, selector, expected, timeout=10.0):
        """Waits until the field `selector` holds `expected`. The engine hands typed keys to the
        page one at a time while a click goes straight on, so a click right after typing can
        land first and send the last keys to the field it focuses: wait before clicking on."""
        def holds():
            return [hit for hit in self.query(selector) if hit["value"] == expected]

        current = lambda: [hit["value"] for hit in self.query(selector)]  # noqa: E731 - for the message only
        try:
            wait_until(holds, timeout, f"{selector} to hold {expected!r}")
        except WaitTimeout as error:
            raise WaitTimeout(f"{error} (it holds {current()!r})") from None

    def report_failure(self, name):
        """For a failing test: a picture of the window and the session's diagnostics on standard error."""
        picture = Path(os.environ.get("TMPDIR", "/tmp")) / f"quorvelle-{name}-failure.png"
        try:
            self.session.x11.screenshot(str(picture), self.window)
            print(f"window at the failure: {picture} (route {self.route()})", file=sys.stderr)
        except Exception:  # noqa: BLE001 - the report must not hide the failure
            pass
        print(self.session.diagnostics(), file=sys.stderr)
