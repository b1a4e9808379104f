#!/usr/bin/python3
"""The mail page's dialogs and reader toolbar in the real window, by keyboard and
mouse: the composer opens on the first press of c and takes the typed address;
after moving through the list with j and k the toolbar's flag acts on the message
now open and on no other; the move dialog opened with m finds a folder by the
typed name and moves the open message there. A letter being written when the
session is ended elsewhere comes back, with its recipient and subject, once the
same user signs in again. The focus follows the row j opens, Tab in the composer
goes from To to Subject, and the Cc/Bcc button hands the focus to Cc, so the
letters typed next stay in the letter."""

import time
import unittest

import test_window_pages as pages
from harness import WaitTimeout, wait_until
from page_driver import PageDriving

ALICE = pages.ALICE
ADDRESS = "zed@example.test"
SUBJECT = "Rescued subject"
SUBJECT_FIELD = "[role='dialog'] input[aria-label='Subject']"
TO_FIELD = "[role='dialog'] input[aria-label='To']"
CC_FIELD = "[role='dialog'] input[aria-label='Cc']"


class WindowDialogsTest(PageDriving, unittest.TestCase):
    click = pages.WindowPagesTest.click
    focus = pages.WindowPagesTest.focus
    run_in_window = pages.WindowPagesTest.run_in_window
    sign_in = pages.WindowPagesTest.sign_in

    def rest(self, path):
        return self.service.call("GET", "/api/v1" + path, token=self.token)

    def open_id(self) -> str:
        return self.route().rpartition("/")[2]

    def close_dialogs(self):
        # The composer's first Escape may only close its address suggestions: each Escape is
        # waited out, until the suggestions it closes or the dialog has gone.
        for _ in range(3):
            if not self.query("[role='dialog']"):
                return
            suggestions = bool(self.query("[role='dialog'] [role='listbox']"))
            self.keys("Escape")
            closed = (lambda: not self.query("[role='dialog'] [role='listbox']")) if suggestions else (lambda: not self.query("[role='dialog']"))
            try:
                wait_until(closed, 30, "an Escape to close what it closes")
            except WaitTimeout:
                break
        self.assertEqual(self.query("[role='dialog']"), [], "a dialog stayed open")

    def test_composer_toolbar_and_move(self):
        self.run_in_window(self.road)

    def road(self):
        self.sign_in(ALICE)
        self.token = self.service.sign_in(ALICE)

        # The composer, loaded on its first use: c opens it with a field focused that takes the typing.
        self.keys("c")
        self.wait_for("[role='dialog'] [data-slot='rich-editor'] [contenteditable='true']")
        wait_until(lambda: self.query("[role='dialog'] :focus"), 30, "a focused field in the composer")
        self.type(ADDRESS)
        wait_until(lambda: any(hit["value"] == ADDRESS for hit in self.query("[role='dialog'] input")), 10,
                   "the typed address in the composer")
        self.close_dialogs()

        # j, j, k: the toolbar, kept between messages, acts on the one now open.
        self.click("[data-id]", text=self.query("[data-id]")[0]["text"][:30])
        wait_until(lambda: self.route().count("/") == 3, 15, "a message open")
        first = self.open_id()
        self.keys("j")
        wait_until(lambda: self.open_id() != first, 30, "j to the next message")
        second = self.open_id()
        self.keys("j")
        wait_until(lambda: self.open_id() not in (first, second), 30, "j to the one after")
        third = self.open_id()
        self.keys("k")
        wait_until(lambda: self.open_id() == second, 30, "k back")
        flags = {id_: self.rest(f"/mail/messages/{id_}")["flagged"] for id_ in (first, second, third)}
        self.assertFalse(flags[second], "the demo message to flag is flagged already")
        self.wait_for("[data-slot='message'] h1")
        self.click("[data-slot='reader-toolbar'] button[aria-label='Flag']")
        wait_until(lambda: self.rest(f"/mail/messages/{second}")["flagged"], 30, "the open message flagged")
        for other in (first, third):
            self.assertEqual(self.rest(f"/mail/messages/{other}")["flagged"], flags[other], f"{other} changed")

        # m: the move dialog finds the folder by its typed name; Return moves the open message.
        receipts = next(folder for folder in self.rest("/mail/folders") if folder["name"].endswith("Receipts"))
        self.keys("m")
        self.wait_for("[data-testid='move-dialog'] input")
        wait_until(lambda: self.query("[data-testid='move-dialog'] input:focus"), 30, "the move dialog's search focused")
        self.type("Receipts")
        self.wait_value("[data-testid='move-dialog'] input", "Receipts")
        wait_until(lambda: [hit for hit in self.query("[data-testid='move-dialog'] [role='option']") if "Receipts" in hit["text"]],
                   10, "the folder found")
        self.keys("Return")
        wait_until(lambda: self.rest(f"/mail/messages/{second}")["folderId"] == receipts["id"], 10,
                   "the open message in Receipts")

    def test_focus_under_the_keyboard(self):
        self.run_in_window(self.keyboard)

    def keyboard(self):
        self.sign_in(ALICE)
        self.token = self.service.sign_in(ALICE)
        self.click("[data-id]", text=self.query("[data-id]")[0]["text"][:30])
        wait_until(lambda: self.route().count("/") == 3, 15, "a message open")
        first = self.open_id()
        self.keys("j")
        wait_until(lambda: self.open_id() != first, 30, "j to the next message")
        second = self.open_id()
        wait_until(lambda: self.query(f"[data-id='{second}']:focus"), 30, "the focus on the row j opened")
        self.assertEqual(self.query(f"[data-id='{first}']:focus"), [], "the clicked row kept the focus")
        before = self.rest(f"/mail/messages/{second}")

        self.keys("c")
        wait_until(lambda: self.query(f"{TO_FIELD}:focus"), 30, "the To field focused")
        self.type(ADDRESS)
        self.wait_value(TO_FIELD, ADDRESS)
        # The first Tab makes the address a recipient, the second goes on to Subject.
        self.keys("Tab", "Tab")
        wait_until(lambda: self.query(f"{SUBJECT_FIELD}:focus"), 30, "Tab from To to Subject")
        self.click("[role='dialog'] [data-action='show-copies']")
        wait_until(lambda: self.query(f"{CC_FIELD}:focus"), 30, "the Cc field focused by its button")
        self.type("sau")
        self.wait_value(CC_FIELD, "sau")
        time.sleep(1)
        after = self.rest(f"/mail/messages/{second}")
        self.assertEqual((after["flagged"], after["seen"]), (before["flagged"], before["seen"]), "a letter acted on the list")
        self.assertEqual([hit["text"] for hit in self.query("[role='dialog'] h2")], ["New message"])

    def test_letter_comes_back_after_the_session_ends(self):
        self.run_in_window(self.rescue)

    def rescue(self):
        self.sign_in(ALICE)
        other = self.service.sign_in(ALICE)
        self.keys("c")
        wait_until(lambda: self.query("[role='dialog'] :focus"), 30, "a focused field in the composer")
        self.type(ADDRESS)
        self.wait_value("[role='dialog'] input:focus", ADDRESS)
        self.focus(SUBJECT_FIELD)
        self.type(SUBJECT)
        self.wait_value(SUBJECT_FIELD, SUBJECT)
        self.type(" again")
        self.wait_value(SUBJECT_FIELD, SUBJECT + " again")

        # Ended from another device: the page signs out on the first refusal, its live socket's or the
        # composer's next save's, whichever comes first. Typing went before, as keys typed after it would
        # land on the sign-in page.
        for session in self.service.call("GET", "/api/v1/me/sessions", token=other):
            if not session["current"]:
                self.service.call("DELETE", f"/api/v1/me/sessions/{session['id']}", token=other)
        wait_until(lambda: self.route().startswith("/auth"), 30, "the sign-in page after the session ended")

        self.sign_in(ALICE)
        self.wait_value(SUBJECT_FIELD, SUBJECT + " again", timeout=20)
        chips = self.wait_for("[role='dialog']", text=ADDRESS)
        self.assertIn(ADDRESS, chips["text"])


if __name__ == "__main__":
    unittest.main()
