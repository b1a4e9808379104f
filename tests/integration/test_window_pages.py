#!/usr/bin/python3
"""The pages as the real window draws them: WebKitGTK, the app://localhost origin,
the page's content security policy. Signed in by clicking and typing as a person
would: a received HTML body in its sandboxed srcdoc frame shows its inline part at
once, keeps the remote image out behind the banner and loads it on consent; the
composer's editor takes typed text and Ctrl+B; a picture attachment is previewed from
an object URL and saved through the system's save dialog; an administrator opens the
console from the settings, finds a user, resumes a paused mailbox and filters the
event log with a select drawn in the console's own look. The PDF preview
and the links of a message body (handed to the system's browser like the page's own
links) are known faults for now, marked as expected failures."""

import time
import unittest
import urllib.request
from pathlib import Path

from harness import HermeticSession, WaitTimeout, colour_stats, wait_until
from probe import Probe
from page_driver import ContractService, PageDriving
from quorvelle_app import Quorvelle

ALICE = ("alice@quorvelle.test", "alice-demo-1")
ADMIN = ("admin@quorvelle.test", "admin-demo-1")
WELCOME = "Welcome to Quorvelle"  # the demo message with an inline part and a remote picture
REPORT = "Quarterly report"  # the demo message with report.pdf and chart.png attached
PAUSED_MAILBOX = "a.martin@yandex.ru"  # one of Alice's mailboxes, paused for inactivity in the demo data


def is_bluish(colour) -> bool:
    """The demo pictures (inline logo, remote photo) are blue gradients; the page's
    background, text and the banner are greys and the accent is orange."""
    r, g, b = colour
    return b > 150 and b - r > 60


def is_warm(colour) -> bool:
    """The demo chart.png is a yellow-to-red gradient."""
    r, g, b = colour
    return r > 200 and b < 120 and r - b > 120


def is_viewer_grey(colour) -> bool:
    """The built-in PDF viewer's light, slightly blue greys (#d4d4d7, #f9f9fa)."""
    r, g, b = colour
    return 180 < r < 252 and b - r >= 2 and abs(g - r) <= 2


def is_accent(colour) -> bool:
    """The brand accent (#f28a2c) the console's bars are drawn in."""
    r, g, b = colour
    return r > 200 and 100 < g < 180 and b < 110


def install_browser(session: HermeticSession) -> Path:
    """Makes a recorder the session's web browser: every address the system hands to
    it lands, one a line, in the file answered."""
    opened = session.root / "opened.txt"
    script = session.root / "browser.sh"
    script.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
    script.chmod(0o755)
    applications = session.data_home / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    (applications / "recording-browser.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Recording browser\nNoDisplay=true\n"
        f"Exec={script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
    )
    (session.config_home / "mimeapps.list").write_text(
        "[Default Applications]\nx-scheme-handler/http=recording-browser.desktop\n"
        "x-scheme-handler/https=recording-browser.desktop\n"
    )
    return opened


def opened_addresses(opened: Path) -> list[str]:
    return opened.read_text().split() if opened.exists() else []


class Service(ContractService):
    def token(self, account):
        return self.sign_in(account)


class WindowPagesTest(PageDriving, unittest.TestCase):
    # -- looking at and acting on the page ---------------------------------

    def click(self, selector, text=None, timeout=20.0, at=None):
        """Clicks the first visible match, once it stops moving, in its middle or at `at` (x, y) inside it."""
        hit = self.settled(selector, self.wait_for(selector, timeout, text), timeout, text)
        info = self.session.x11.window_info(self.window)
        x, y = at if at is not None else (hit["width"] / 2, hit["height"] / 2)
        self.session.x11.click(int(info.x + hit["x"] + x), int(info.y + hit["y"] + y))
        return hit

    def focus(self, selector, at=None, attempts=3):
        """Clicks into a field until it has the focus: a click that comes while the window
        manager still places the window is lost, so it is tried again a bounded number of times."""
        for attempt in range(attempts):
            self.click(selector, at=at)
            try:
                wait_until(lambda: self.query(f"{selector}:focus"), 3, f"the focus in {selector}")
                return
            except WaitTimeout:
                if attempt == attempts - 1:
                    raise

    def click_until(self, selector, shown, text=None, attempts=3):
        """Clicks until `shown` is on the page (see focus)."""
        for attempt in range(attempts):
            self.click(selector, text=text)
            try:
                return self.wait_for(shown, timeout=3)
            except WaitTimeout:
                if attempt == attempts - 1:
                    raise
        raise AssertionError("unreachable")

    def region_stats(self, box):
        """Colour counts inside `box` (a query hit, or x/y/width/height) of a fresh screenshot.
        The web process paints a moment after the page changed, so callers poll this."""
        shot = str(self.session.root / "window.png")
        self.session.x11.screenshot(shot, self.window)
        return colour_stats(shot, (int(box["x"]), int(box["y"]), int(box["width"]), int(box["height"])))

    def pixels(self, box, where) -> int:
        """How many pixels inside `box` match `where`."""
        return sum(count for colour, count in self.region_stats(box).counts.items() if where(colour))

    def bluish_pixels(self, box) -> int:
        return self.pixels(box, is_bluish)

    def accent_pixels(self, box) -> int:
        return self.pixels(box, is_accent)

    # -- the road ------------------------------------------------------------

    def run_in_window(self, road):
        with HermeticSession() as session:
            self.probe, self.session = Probe(), session
            self.opened = install_browser(session)
            self.service = Service(session)
            self.app = Quorvelle(session, probe=True)
            try:
                self.window = self.app.wait_window()
                self.probe.wait_connected()
                road()
            except BaseException:
                self.report_failure(self._testMethodName)
                raise
            finally:
                self.app.stop()
                self.probe.close()

    def sign_in(self, account):
        """The sign-in form by mouse and keyboard; the server field behind five clicks on the brand mark."""
        wait_until(lambda: self.route().startswith("/auth"), 30, "the sign-in page")
        self.session.x11.activate(self.window)
        email, password = account
        self.focus("[data-field='email']")
        self.type(email)
        self.wait_value("[data-field='email']", email)
        self.focus("[data-field='password']")
        self.type(password)
        self.wait_value("[data-field='password']", password)
        wait_until(lambda: self.query("[data-field='password']:not(:placeholder-shown)"), 30, "the typed password")
        for _ in range(5):
            self.click("[data-action='brand']")
            time.sleep(0.1)
        self.click("[data-action='open-server']")
        # Opening the field gives it the focus; its text is replaced as a whole.
        wait_until(lambda: self.query("[data-field='server']:focus"), 30, "the focused server field")
        self.keys("ctrl+a")
        self.type(self.service.url)
        self.wait_value("[data-field='server']", self.service.url)
        self.click("[data-action='submit']")
        wait_until(lambda: self.route().startswith("/mail"), 30, "the mail route")
        self.wait_for("[data-id]", timeout=30)

    # -- the tests -------------------------------------------------------------

    def test_reader_html_body_and_composer(self):
        self.run_in_window(self.reader_and_composer)

    def reader_and_composer(self):
        self.sign_in(ALICE)

        # The HTML body: banner above a painted frame whose inline part (an object URL
        # under the page's img-src) shows, while the remote picture stays out.
        self.click("[data-id]", text=WELCOME)
        wait_until(lambda: "/mail/" in self.route() and self.route().count("/") == 3, 15, "the message route")
        banner = self.wait_for("[data-slot='remote-images-banner']")
        self.assertIn("Load remote images", banner["text"])
        self.wait_for("[data-slot='message-body'] iframe")
        shown = wait_until(lambda: self.bluish_pixels(self.wait_for("[data-slot='message-body'] iframe")),
                           15, "the inline picture in the message frame")
        # The inline logo is 48 × 48 px; the remote 320 × 200 picture would be far more.
        self.assertGreater(shown, 1000)
        self.assertLess(shown, 10000, "the remote picture was shown without consent")

        # Consent loads the remote picture into a new document. The sender gave the picture its
        # size, so its place was kept while it was blocked, and the frame is as tall as before.
        settled = self.wait_for("[data-slot='message-body'] iframe")["height"]
        blocked = self.probe.request("frame", selector="[data-slot='message-body'] iframe")["value"]["document"]
        self.click("[data-slot='remote-images-banner'] button")
        wait_until(lambda: not self.query("[data-slot='remote-images-banner']"), 30, "the banner to go")
        wait_until(lambda: self.probe.request("frame", selector="[data-slot='message-body'] iframe")["value"]["document"]
                   != blocked, 15, "the document with the remote picture")
        taller = wait_until(
            lambda: [hit for hit in self.query("[data-slot='message-body'] iframe") if hit["height"] >= settled],
            15, "the frame as tall as before",
        )[0]
        wait_until(lambda: self.bluish_pixels(taller) > 40000, 15, "the remote picture in the message frame")

        # The composer: typed text and a bold run land in the editor.
        self.click("button[aria-label='New message']")
        editor = self.wait_for("[data-slot='rich-editor'] [contenteditable='true']")
        self.focus("[data-slot='rich-editor'] [contenteditable='true']", at=(40, 20))
        self.type("Typed in the window ")
        self.keys("ctrl+b")
        self.type("and bold")
        # The editor keeps a space before a new formatting run as a no-break space.
        wait_until(lambda: self.query("[data-slot='rich-editor'] [contenteditable='true']")[0]["text"].replace("\u00a0", " ")
                   == "Typed in the window and bold", 10, "the typed text in the editor")
        bold = self.wait_for("[data-slot='rich-editor'] [contenteditable='true'] b, "
                             "[data-slot='rich-editor'] [contenteditable='true'] strong")
        self.assertEqual(bold["text"], "and bold")
        self.assertGreater(editor["height"], 100)

    def open_report(self):
        self.sign_in(ALICE)
        self.click("[data-id]", text=REPORT)
        self.wait_for("[data-slot='attachments'] button", text="chart.png")

    def test_image_preview_and_saving_it(self):
        self.run_in_window(self.image_preview_and_saving)

    def image_preview_and_saving(self):
        self.open_report()
        token = self.service.token(ALICE)
        message_id = self.route().rpartition("/")[2]
        message = self.service.call("GET", f"/api/v1/mail/messages/{message_id}", token=token)
        part = next(item["part"] for item in message["attachments"] if item["filename"] == "chart.png")
        request = urllib.request.Request(f"{self.service.url}/api/v1/mail/messages/{message_id}/parts/{part}",
                                         headers={"Authorization": f"Bearer {token}"})
        with urllib.request.urlopen(request, timeout=20) as answer:
            expected = answer.read()

        # The picture from an object URL, painted in the preview.
        self.click("[data-slot='attachments'] button", text="chart.png")
        picture = self.wait_for("[data-slot='preview-body'] img")
        wait_until(lambda: self.pixels(picture, is_warm) > 0.8 * picture["width"] * picture["height"], 15,
                   "the picture painted in the preview")

        # Download: the system's save dialog, then the bytes in the chosen file.
        for attempt in range(3):
            self.click("[data-slot='attachment-preview'] button[aria-label='Download']")
            try:
                self.session.x11.wait_for_window("Save", timeout=20)
                break
            except WaitTimeout:
                if attempt == 2:
                    raise
        self.keys("Return")
        saved = self.session.home / "chart.png"
        wait_until(lambda: saved.exists() and saved.stat().st_size == len(expected), 15, "the saved file")
        self.assertEqual(saved.read_bytes(), expected)

    # The preview's frame loads a blob: address of the page's own origin, which the
    # shell's navigation policy lets through as it does the page's own files.
    def test_pdf_preview_is_painted(self):
        self.run_in_window(self.pdf_preview)

    def pdf_preview(self):
        self.open_report()
        self.click("[data-slot='attachments'] button", text="report.pdf")
        frame = self.wait_for("[data-slot='preview-body'] iframe")
        # The viewer's toolbar and the margin around the page are cool greys, a colour
        # nothing of ours has (the page's greys are warm); an unloaded frame stays white.
        wait_until(lambda: self.pixels(frame, is_viewer_grey) > 5000, 20, "the PDF viewer in the preview")

    def test_page_links_go_to_the_browser(self):
        self.run_in_window(self.page_link)

    def page_link(self):
        # The sign-up form's terms link, a link of the page itself.
        wait_until(lambda: self.route().startswith("/auth"), 30, "the sign-in page")
        self.session.x11.activate(self.window)
        self.click_until("[data-action='mode']", "[data-slot='consent'] button")
        self.click("[data-slot='consent'] button")
        address = wait_until(lambda: opened_addresses(self.opened), 15, "the address in the browser")[0]
        self.assertTrue(address.startswith("https://"), address)

    # WebKit runs no listener of the page on the nodes of a frame sandboxed without
    # scripts: the shell refuses the frame's navigation and hands the followed link
    # to the page, which routes it as the reader would.
    def test_message_links_go_to_the_browser(self):
        self.run_in_window(self.message_link)

    def message_link(self):
        self.sign_in(ALICE)
        self.click("[data-id]", text=WELCOME)
        frame = self.wait_for("[data-slot='message-body'] iframe")
        # Into the body's text, then the keyboard to its only link.
        self.click("[data-slot='message-body'] iframe", at=(frame["width"] - 20, 10))
        self.keys("Tab", "Return")
        wait_until(lambda: "https://quorvelle-demo.example/help" in opened_addresses(self.opened), 15,
                   "the message's link in the browser")

    def test_no_engine_menu_in_a_message_body(self):
        self.run_in_window(self.body_menu)

    def body_menu(self):
        # The page's own guard cannot reach into the sandboxed body, so the shell keeps
        # the engine's Back, Reload and new-window items out of every menu.
        self.sign_in(ALICE)
        self.click("[data-id]", text=WELCOME)
        frame = self.wait_for("[data-slot='message-body'] iframe")
        info = self.session.x11.window_info(self.window)
        x, y = int(info.x + frame["x"] + frame["width"] - 20), int(info.y + frame["y"] + 10)
        x11 = self.session.x11
        before = x11.popup_windows()
        x11.click(x, y, button=3)
        with self.assertRaises(WaitTimeout, msg="a menu opened on the body's plain text"):
            x11.wait_for_popup(before, timeout=2.5)

    def test_admin_console(self):
        self.run_in_window(self.admin_console)

    def admin_console(self):
        self.sign_in(ADMIN)
        admin_token = self.service.token(ADMIN)
        overview = self.service.call("GET", "/api/v1/admin/overview", token=admin_token)["overview"]

        # The way in is the settings' account tab.
        self.app.launch_again("quorvelle://settings/profile")
        # The dialog may still be growing in: a click that misses is tried again.
        self.click_until("[data-action='admin']", "[data-section='overview']")
        self.assertTrue(self.route().startswith("/admin"), self.route())
        cards = wait_until(lambda: [hit for hit in self.query("[data-kpi]") if hit["width"] > 0], 15, "the figures")
        self.assertEqual(len(cards), 4)
        self.assertIn(str(overview["users"]["total"]), cards[0]["text"])
        self.assertIn(str(overview["accounts"]["total"]), cards[2]["text"])
        # The funnel's bars in the brand accent, once the window has painted the page.
        funnel = self.wait_for("[data-card='funnel']")
        wait_until(lambda: self.accent_pixels(funnel) > 500, 15, "the funnel bars painted")

        # Find a user, open her, resume a paused mailbox: the service hears it.
        self.click(".admin-nav-item", text="Users")
        self.wait_for("[data-section='users']")
        self.focus("[data-section='users'] input")
        self.type("alice")
        self.wait_value("[data-section='users'] input", "alice")
        # The search asks the service after a pause and redraws the rows: click once they are its answer.
        wait_until(lambda: (rows := self.query("[data-user-row]")) and all("alice" in row["text"] for row in rows),
                   15, "the rows the search found")
        self.click("[data-user-row]", text=ALICE[0])
        self.wait_for("[data-section='user']")
        row = self.wait_for("[data-card='accounts'] tr[data-account]", text=PAUSED_MAILBOX)
        self.assertIn("paused", row["text"])
        self.click("[data-card='accounts'] tr[data-account] button", text="Resume")

        def resumed():
            users = self.service.call("GET", "/api/v1/admin/users?q=alice&limit=50", token=admin_token)["items"]
            detail = self.service.call("GET", f"/api/v1/admin/users/{users[0]['id']}", token=admin_token)
            return [account for account in detail["accounts"]
                    if account["email"] == PAUSED_MAILBOX and not account.get("pausedReason")]

        wait_until(resumed, 15, "the mailbox resumed at the service")
        wait_until(lambda: "Pause" in self.wait_for("[data-card='accounts'] tr[data-account]", text=PAUSED_MAILBOX)["text"],
                   15, "the row's Pause button")

        # The event log's type filter is drawn like the console's fields (the page's
        # background inside a rounded border), not as the toolkit's grey button.
        self.click(".admin-nav-item", text="Events")
        self.wait_for("[data-section='events'] tbody tr")
        select = self.wait_for("[data-section='events'] select")
        toolbar = {"x": select["x"] + select["width"] + 20, "y": select["y"], "width": 200, "height": select["height"]}
        inside = {"x": select["x"] + 4, "y": select["y"] + 4, "width": select["width"] - 40, "height": select["height"] - 8}

        def same_fill():
            filled = self.region_stats(inside)
            # Its label painted first: until then the picture may still be the page before.
            label = sum(count for (r, g, b), count in filled.counts.items() if r + g + b < 300)
            return label > 20 and filled.dominant == self.region_stats(toolbar).dominant

        wait_until(same_fill, 15, "the type filter in the page's background colour")


if __name__ == "__main__":
    unittest.main()
