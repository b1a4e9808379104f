#!/usr/bin/python3
"""The whole road a new user takes, in the real window, by typing and clicking:
sign in, all inboxes, open a message; mail delivered while the window sits in
the tray raises one desktop notification whose click brings the window forward
on that message; reply and find it in Sent; theme and language changed in the
settings and kept after a restart; close-to-tray off makes closing quit; start
with the system on leaves the autostart entry.

With QUORVELLE_SCREENSHOTS set to a folder, the mail window's pictures in the
light and the dark theme are written there (README's screenshots)."""

import os
import shutil
import time
import unittest
import urllib.parse
import urllib.request
from pathlib import Path

from harness import HermeticSession, wait_until
from probe import Probe
from page_driver import ContractService, PageDriving
from quorvelle_app import Quorvelle

ALICE = ("alice@quorvelle.test", "alice-demo-1")
MAILBOX = "alice.martin@gmail.com"
SENDER = {"name": "Lena Park", "email": "lena.park@example.test"}
SUBJECT = "Boarding passes for Friday"
REPLY_TEXT = "Thanks Lena, got them."
AUTOSTART_ENTRY = "autostart/com.dulvex.quorvelle.desktop"


class Service(ContractService):
    """The contract service, with Alice signed in for looking behind the page."""

    def __init__(self, session: HermeticSession):
        super().__init__(session)
        self.token = self.sign_in(ALICE)

    def rest(self, path):
        return self.call("GET", "/api/v1" + path, token=self.token)


class MainRoadTest(PageDriving, unittest.TestCase):
    # -- looking at and acting on the page ---------------------------------

    key_pause = 0.15

    def click(self, selector, text=None, timeout=20.0):
        hit = self.wait_for(selector, timeout, text)
        info = self.session.x11.window_info(self.window)
        # Below the fold: the wheel over the control scrolls its pane, as a person would.
        for _ in range(30):
            if hit["y"] + hit["height"] <= info.height - 8:
                break
            x = int(info.x + hit["x"] + hit["width"] / 2)
            self.session.x11.tool(["xdotool", "mousemove", str(x), str(info.y + info.height // 2), "click", "5"])
            time.sleep(0.1)
            hit = self.wait_for(selector, timeout, text)
        hit = self.settled(selector, hit, timeout, text)
        self.session.x11.click(int(info.x + hit["x"] + hit["width"] / 2), int(info.y + hit["y"] + hit["height"] / 2))
        time.sleep(0.3)

    def type(self, text):
        super().type(text)
        time.sleep(0.2)

    def picture(self, name):
        folder = os.environ.get("QUORVELLE_SCREENSHOTS")
        if not folder:
            return
        Path(folder).mkdir(parents=True, exist_ok=True)
        time.sleep(0.8)  # let the last transition end
        shot = self.session.root / f"{name}.png"
        self.session.x11.screenshot(str(shot), self.window)
        shutil.copyfile(shot, Path(folder) / f"{name}.png")

    # -- the road ------------------------------------------------------------

    def start_app(self):
        self.app = Quorvelle(self.session, probe=True)
        self.window = self.app.wait_window()
        self.probe.wait_connected()

    def sign_in(self, service):
        wait_until(lambda: self.route().startswith("/auth"), 30, "the sign-in page")
        self.session.x11.activate(self.window)
        # The address field takes the focus on entry; keys typed before it would be lost.
        self.wait_for("[data-field='email']:focus", 10)
        self.type(ALICE[0])
        self.keys("Tab")
        self.type(ALICE[1])
        # The brand mark's five presses reveal the server field behind the server button.
        self.keys("shift+Tab", "shift+Tab", *["Return"] * 5)
        self.keys(*["Tab"] * 6, "Return")
        self.keys("ctrl+a")
        self.type(service.url)
        self.keys("Return")
        wait_until(lambda: self.route() == "/mail", 30, "the mail route")

    def sent_subjects(self, service):
        accounts = service.rest("/mail/accounts")
        gmail = next(account for account in accounts if account["email"] == MAILBOX)
        folders = service.rest("/mail/folders")
        sent = next(folder for folder in folders if folder["accountId"] == gmail["id"] and folder["role"] == "sent")
        query = urllib.parse.urlencode({"folder": sent["id"], "limit": "50"})
        return [item["subject"] for item in service.rest(f"/mail/messages?{query}")["items"]]

    def test_the_main_road(self):
        with HermeticSession() as session:
            self.probe, self.session = Probe(), session
            service = Service(session)
            self.start_app()
            try:
                self.road(service)
            except BaseException:
                self.report_failure("main-road")
                raise
            finally:
                self.app.stop()
                self.probe.close()

    def road(self, service):
        session = self.session

        # Sign in by typing; all inboxes are shown, one row per conversation.
        self.sign_in(service)
        self.wait_for("[data-id]")
        self.assertGreater(len(self.query("[data-id]")), 3)

        # Open a message with the keyboard.
        self.keys("j")
        wait_until(lambda: self.route().count("/") == 3, 15, "a message route")
        self.wait_for("[data-slot='message-view'], article, iframe")
        self.picture("mail-light")

        # Hide to the tray (close-to-tray is on at every start), then mail arrives.
        self.wait_socket(service)
        session.x11.close_window_id(self.window)
        self.app.wait_shown(self.window, shown=False)
        delivered = service.control("deliver", {"to": MAILBOX, "from": SENDER, "subject": SUBJECT})
        toast = session.wait_for_notification(lambda n: n.summary == SENDER["name"], timeout=20)
        self.assertEqual(toast.body, SUBJECT)
        time.sleep(1.5)
        self.assertEqual(len([n for n in session.notifications() if n.summary == SENDER["name"]]), 1)

        # Its click brings the window forward with that message open.
        session.click_notification(toast.id)
        self.app.wait_shown(self.window, timeout=20)
        wait_until(lambda: delivered["id"] in self.route(), 20, "the delivered message's route")
        self.wait_for("body", text=SUBJECT)

        # Reply to it and find the reply in Sent.
        session.x11.activate(self.window)
        time.sleep(0.5)
        self.keys("r")
        self.wait_for("[data-slot='compose-dialog'], [role='dialog']")
        # A reply puts the caret in the body once the dialog is filled.
        self.wait_for("[data-slot='rich-editor'] [contenteditable='true']:focus", 10)
        self.type(REPLY_TEXT)
        self.keys("ctrl+Return")
        wait_until(lambda: f"Re: {SUBJECT}" in self.sent_subjects(service), 20, "the reply in Sent")

        # Theme and language, applied at once.
        self.app.launch_again("quorvelle://settings/general")
        self.wait_for("[data-slot='settings-dialog']")
        self.click("[data-theme-choice='dark']")
        wait_until(lambda: self.state()["dark"], 30, "the dark theme")
        self.click("label[for='settings-language']")
        self.keys("Down", "Down")
        wait_until(lambda: self.state()["lang"] == "ru", 30, "the Russian texts")
        self.assertNotIn("General", self.wait_for("[data-slot='settings-tabs'] [data-tab='general']")["text"])

        # Start with the system on, close-to-tray off.
        autostart = session.config_home / AUTOSTART_ENTRY
        self.assertFalse(autostart.exists())
        self.click("#settings-autostart")
        wait_until(autostart.exists, 30, "the autostart entry")
        self.assertIn("--hidden", autostart.read_text())
        self.click("#settings-close-to-tray")
        # The page took the click; the shell hears of it at once after.
        self.wait_for("#settings-close-to-tray[data-state='unchecked']", 10)
        time.sleep(1.0)
        self.keys("Escape")
        time.sleep(0.5)

        # Closing now quits the program.
        session.x11.close_window_id(self.window)
        self.assertEqual(self.app.wait_exit(timeout=15), 0)

        # After a restart the session, theme and language are still there. A new
        # probe server, so the first question goes to the new page.
        self.probe.close()
        self.probe = Probe()
        self.start_app()
        wait_until(lambda: self.route().startswith("/mail"), 30, "the mail route after the restart")
        self.assertTrue(self.state()["dark"])
        self.assertEqual(self.state()["lang"], "ru")
        self.wait_for("[data-id]")
        self.assertTrue(autostart.exists())
        self.session.x11.activate(self.window)
        self.keys("j")
        wait_until(lambda: self.route().count("/") == 3, 15, "a message route")
        self.picture("mail-dark")

    def wait_socket(self, service):
        wait_until(lambda: service.control(f"connections?user={ALICE[0]}")["count"] > 0, 20, "the live socket")


if __name__ == "__main__":
    unittest.main()
