#!/usr/bin/python3
"""Public XSS vectors and the clobbering corpus as received mail in the real window.

Each message is opened in the reader one after another, as a link would open it. Every
outside address of the corpus names a loopback listener of the test, which counts TCP
connections (host lookups are counted in the Chromium corpus of the web tests, see
test_reader_privacy). Every payload that would run marks itself in `__pwned` of the frame or
of the page. For each message: it shows something (its own text, for the clobbering corpus),
no attribute that would run script is left in the frame, the frame still shows the message
document and the page the message; at the end no connection was made, nothing ran and nothing
was handed to the system's browser.

Messages of one feature each (web/tests/corpora/features.ts) show in the real window's engine as
a browser shows them: a sender's `div` and universal rules and a height on `div` style the
sender's boxes, never the reader's card, and the received body's class and dir carry over for the sender's rules that
name them."""

import json
import re
import subprocess
import time
import unittest

from harness import wait_until
from page_driver import NODE, TSX, WEB_DIR, PageDriving
from test_reader_privacy import Listener
import test_window_pages as pages

ALICE = pages.ALICE
FRAME = "[data-slot='message-body'] iframe"
REMOTE = re.compile(r"(?:https?:)?//[A-Za-z0-9.\t\-]*xss\.tracker\.test\.?", re.IGNORECASE)
SIGNAL = "alert(1)"


def corpora() -> dict:
    dump = subprocess.run([NODE, str(TSX), "tests/corpora/dump.ts"], cwd=WEB_DIR, check=True, capture_output=True, timeout=120)
    return json.loads(dump.stdout)


class ReaderCorporaTest(PageDriving, unittest.TestCase):
    sign_in = pages.WindowPagesTest.sign_in
    click = pages.WindowPagesTest.click
    focus = pages.WindowPagesTest.focus
    run_in_window = pages.WindowPagesTest.run_in_window

    def test_corpora_in_the_reader(self):
        self.listener = Listener()
        try:
            self.run_in_window(self.corpora_road)
        finally:
            self.listener.close()

    def test_sender_rules_style_only_the_sender_s_boxes(self):
        self.run_in_window(self.features_road)

    def features_road(self):
        token = self.service.sign_in(ALICE)
        mailbox = self.service.call("GET", "/api/v1/mail/accounts", token=token)[0]["email"]
        features = {feature["name"]: feature["html"] for feature in corpora()["features"]}
        delivered = {}
        for name in ("a div rule", "a universal rule", "a height on div", "a class and a dir on the body"):
            summary = self.service.control("deliver", {"to": mailbox, "notify": False, "subject": name, "html": features[name], "text": name})
            delivered[name] = summary["id"]
        self.sign_in(ALICE)
        before = None

        def looks(name, selector):
            """How the frame draws what `selector` matches once the message is shown and its frame holds all of its card."""
            nonlocal before
            before = self.open_in_place(name, delivered[name], before)

            def drawn():
                view = self.probe.request("frame", selector=FRAME, looks=selector)["value"]
                frames = self.query(FRAME)
                if view is None or not frames or not view["looks"] or view["looks"][0]["name"] != "body":
                    return None
                card = next((look for look in view["looks"] if look["name"] == "quorvelle-card"), None)
                # The frame follows its content; it is judged once it has grown to the card.
                return view["looks"] if card is not None and frames[0]["height"] >= card["y"] + card["height"] else None

            return wait_until(drawn, 20, f"the frame of {name} as tall as its card")

        # A sender's `div { background; padding; margin }` paints the sender's boxes only.
        drawn = looks("a div rule", "body, body > quorvelle-card, quorvelle-card > :not(style)")
        card = drawn[1]
        self.assertEqual(card["name"], "quorvelle-card")
        self.assertEqual(card["background"], "rgba(0, 0, 0, 0)", "the sender's div rule painted the reader's card")
        self.assertEqual(card["position"], "static")
        boxes = [look for look in drawn if look["name"] == "div"]
        paragraphs = [look for look in drawn if look["name"] == "p"]
        self.assertEqual(len(boxes), 2)
        self.assertTrue(all(look["background"] == "rgb(221, 34, 34)" for look in boxes), boxes)
        self.assertTrue(all(look["background"] == "rgba(0, 0, 0, 0)" for look in paragraphs), paragraphs)
        # The card keeps the reader's spacing: its content starts at least 2 px below its top.
        self.assertGreaterEqual(drawn[2]["y"], card["y"] + 2)

        # A rule every element matches reaches the card too, and the card's own style holds it off.
        drawn = looks("a universal rule", "body, body > quorvelle-card, quorvelle-card > :not(style)")
        card = drawn[1]
        self.assertEqual([card["name"], card["background"]], ["quorvelle-card", "rgba(0, 0, 0, 0)"], "the sender's rule painted the reader's card")
        self.assertTrue(all(look["background"] == "rgb(253, 232, 232)" for look in drawn[2:]), drawn[2:])
        self.assertEqual(card["x"], 0, "the sender's margin moved the reader's card")

        # A height on `div` keeps to the sender's boxes: the card holds all of the message, none of it
        # hidden in a scroll area of the card's own.
        drawn = looks("a height on div", "body, body > quorvelle-card, quorvelle-card > :not(style)")
        card = drawn[1]
        self.assertGreater(card["height"], 100, f"the card is {card['height']} px high")
        self.assertLessEqual(card["scrollHeight"], card["height"] + 1, "part of the message is hidden inside the card")
        last = drawn[-1]
        self.assertLessEqual(last["y"] + last["height"], card["y"] + card["height"] + 1, f"{last['name']} reaches below the card")

        # The received body's class and dir reach the document's body; the sender's `.body` and `body[dir]` rules match.
        drawn = looks("a class and a dir on the body", "body, body > quorvelle-card, quorvelle-card > h1, quorvelle-card > p")
        body = drawn[0]
        self.assertEqual([body["class"], body["dir"]], ["body", "rtl"])
        self.assertEqual(body["direction"], "rtl")
        heading = next(look for look in drawn if look["name"] == "h1")
        self.assertEqual(heading["color"], "rgb(170, 85, 0)")
        paragraphs = [look for look in drawn if look["name"] == "p"]
        self.assertTrue(paragraphs and all(look["fontSize"] == "22px" and look["direction"] == "rtl" for look in paragraphs), paragraphs)

    def deliver(self):
        """Delivers every case; answers (subject, id, text that must show or None) in order."""
        token = self.service.sign_in(ALICE)
        mailbox = self.service.call("GET", "/api/v1/mail/accounts", token=token)[0]["email"]
        origin = f"http://{self.listener.origin}"
        ran = "(top.__pwned=(top.__pwned||0)+1)"
        cases = []
        data = corpora()
        for index, vector in enumerate(data["publicXss"]):
            html = REMOTE.sub(origin, vector["html"]).replace(SIGNAL, ran)
            cases.append((f"xss {index}", html, f"xss {index}: {vector['source']}", None))
        for entry in data["clobbering"]:
            cases.append((f"clobbering {entry['name']}", entry["html"].replace(SIGNAL, ran), "", entry["shown"]))
        delivered = []
        for subject, html, text, shown in cases:
            summary = self.service.control("deliver", {"to": mailbox, "notify": False, "subject": subject, "html": html, "text": text})
            delivered.append((subject, summary["id"], shown))
        return delivered

    def open_in_place(self, subject, message_id, before=None):
        """Opens the message and answers what the frame shows once it has painted that message;
        `before` is what the frame showed of the message opened before it, if any."""
        self.probe.request("go", route=f"/mail/inbox/{message_id}")

        def shown():
            heading = [hit for hit in self.query("[data-slot='message'] h1") if hit["text"] == subject]
            view = self.probe.request("frame", selector=FRAME)["value"] if heading else None
            return view if view is not None and view["message"] == message_id else None

        # The frame names the message it has painted; a document of its own can take seconds to
        # load on a busy machine, and meanwhile the frame must show nothing of the message before.
        deadline = time.monotonic() + 60
        while True:
            view = shown()
            if view is not None:
                return view
            heading = [hit for hit in self.query("[data-slot='message'] h1") if hit["text"] == subject]
            loading = self.probe.request("frame", selector=FRAME)["value"] if heading else None
            if loading is not None and loading["message"] not in (None, message_id):
                self.fail(f"{subject}: the frame names {loading['message']} under its header")
            # Content put into the shown document renumbers it; a document on its way out is emptied.
            if loading is not None and before is not None and loading["document"] == before["document"] and loading["shows"]:
                self.fail(f"{subject}: its header shows over the body of the message before ({loading['text'][:120]!r})")
            if time.monotonic() > deadline:
                self.fail(f"the message {subject} was not painted in 60 s")
            time.sleep(0.05)

    def corpora_road(self):
        delivered = self.deliver()
        self.sign_in(ALICE)
        faults = []
        before = None
        for subject, message_id, must_show in delivered:
            connections = len(self.listener.seen())
            view = self.open_in_place(subject, message_id, before)
            # Long enough for the engine's fetching ahead and a refresh of no delay: not a wait for
            # the message (it has painted), a chance for a fault to show.
            time.sleep(0.15)
            view = self.probe.request("frame", selector=FRAME)["value"] or view
            before = view
            found = []
            if not view["shows"]:
                found.append("shows nothing")
            if must_show is not None and must_show not in view["text"]:
                found.append(f"does not show {must_show!r} (it shows {view['text'][:120]!r} in document {view['document']})")
            if view["handlers"]:
                found.append(f"handlers {' '.join(view['handlers'])}")
            if view["url"] != "about:srcdoc":
                found.append(f"frame at {view['url']}")
            if view["ran"]:
                found.append("a script ran")
            if self.route() != f"/mail/inbox/{message_id}":
                found.append(f"page at {self.route()}")
            if len(self.listener.seen()) > connections:
                found.append("connected to the sender")
            if found:
                faults.append(f"{subject}: {'; '.join(found)}")
        time.sleep(2)
        self.assertEqual(faults, [])
        self.assertEqual(self.listener.seen(), [], "a message reached its sender")
        self.assertEqual(pages.opened_addresses(self.opened), [], "a message opened something in the browser")


if __name__ == "__main__":
    unittest.main()
