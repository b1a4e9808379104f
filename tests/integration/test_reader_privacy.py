#!/usr/bin/python3
"""A received message in the real window tells its sender nothing before consent.

Hostile messages are delivered to the demo mailbox, naming a loopback listener of
the test as the sender's host. It is named by address, not by name: run in the
stand-in network of tests/lookout, the window's loads of named hosts showed its
resolver no lookup at all, so a count of lookups there would prove nothing; host
lookups are counted in the Chromium corpus of the web tests, where they are seen.
The listener counts TCP connections, not only requests. In the window the links of
a message are clicked with the mouse, the left and the middle button, as a person
would: a web link reaches the system's browser (a recorder) and nothing else, a
`cid:` link or area does nothing at all, a nested frame's preconnect connects
nowhere, and after consent a protocol-relative image is asked for over https."""

import base64
import socket
import threading
import time
import unittest

from harness import wait_until
from page_driver import PageDriving
import test_window_pages as pages

ALICE = pages.ALICE
BODY = "[data-slot='message-body'] iframe"
GIF = "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"


class Listener:
    """Stands for the sender's host: counts connections and keeps each one's first bytes."""

    def __init__(self):
        self._server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._server.bind(("127.0.0.1", 0))
        self._server.listen(16)
        self._server.settimeout(0.2)
        self.port = self._server.getsockname()[1]
        self.origin = f"127.0.0.1:{self.port}"
        self._lock = threading.Lock()
        self._seen = []
        self._closed = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self._closed:
            try:
                conn, _ = self._server.accept()
            except OSError:
                continue
            conn.settimeout(2)
            try:
                first = conn.recv(200)
            except OSError:
                first = b""
            with self._lock:
                self._seen.append(first)
            if first.startswith(b"GET "):
                try:
                    conn.sendall(b"HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n")
                except OSError:
                    pass
            conn.close()

    def seen(self) -> list[bytes]:
        with self._lock:
            return list(self._seen)

    def close(self):
        self._closed = True
        self._server.close()


def cases(origin: str) -> dict[str, dict]:
    """Subject → delivery. Every link is a tall block at the top of its body, so a click lands on it."""
    block = 'style="display:block;font-size:20px;line-height:60px"'
    sender_page = (
        f'<!doctype html><link rel="preconnect" href="http://{origin}/page-preconnect">'
        f'<img src="http://{origin}/img/page.png"><p>the sender\'s page</p>'
    )
    page_part = {
        "filename": "page.html",
        "contentType": "text/html",
        "data": base64.b64encode(sender_page.encode()).decode(),
        "inline": True,
        "contentId": "page@sender",
    }
    return {
        "Privacy nested preconnect": {
            "html": f'<p>hello</p><iframe srcdoc="&lt;link rel=preconnect href=http://{origin}/nested&gt;'
            f'&lt;iframe srcdoc=&quot;&amp;lt;link rel=preconnect href=http://{origin}/deeper&amp;gt;&quot;&gt;&lt;/iframe&gt;"></iframe>',
        },
        "Privacy link in its own frame": {
            "html": f'<a {block} href="http://{origin}/self" target="_self">a link</a>',
        },
        "Privacy cid link": {
            "html": f'<a {block} href="cid:page@sender" target="_self">an inline part</a>',
            "attachments": [page_part],
        },
        "Privacy cid area": {
            "html": f'<img src="data:image/gif;base64,{GIF}" usemap="#m" width="400" height="60" style="display:block">'
            f'<map name="m"><area shape="rect" coords="0,0,400,60" href="cid:page@sender" target="_self"></map>',
            "attachments": [page_part],
        },
        "Privacy protocol-relative image": {
            "html": f'<p>picture:</p><img src="//{origin}/img/relative.png" width="40" height="40">',
        },
    }


class ReaderPrivacyTest(PageDriving, unittest.TestCase):
    click = pages.WindowPagesTest.click
    focus = pages.WindowPagesTest.focus
    click_until = pages.WindowPagesTest.click_until
    sign_in = pages.WindowPagesTest.sign_in
    run_in_window = pages.WindowPagesTest.run_in_window

    def test_messages_reach_no_host_before_consent(self):
        self.listener = Listener()
        try:
            self.run_in_window(self.privacy_road)
        finally:
            self.listener.close()

    def deliver_cases(self):
        token = self.service.token(ALICE)
        mailbox = self.service.call("GET", "/api/v1/mail/accounts", token=token)[0]["email"]
        for subject, delivery in cases(self.listener.origin).items():
            self.service.control("deliver", {"to": mailbox, "notify": False, "subject": subject, "text": subject, **delivery})

    def open_case(self, subject):
        self.click("[data-id]", text=subject)
        wait_until(lambda: self.query(BODY), 15, f"the body of {subject}")
        # Long enough for anything the document fetches ahead to have connected.
        time.sleep(2.5)
        return self.settled(BODY, self.wait_for(BODY))

    def click_in_body(self, frame, button=1):
        info = self.session.x11.window_info(self.window)
        self.session.x11.click(int(info.x + frame["x"] + 30), int(info.y + frame["y"] + 25), button=button)

    def privacy_road(self):
        self.deliver_cases()
        self.sign_in(ALICE)
        origin = self.listener.origin

        self.open_case("Privacy nested preconnect")
        self.assertEqual(self.listener.seen(), [], "a nested frame connected to the sender")

        # A web link opens in the browser on a click and on a middle click, however it is targeted.
        frame = self.open_case("Privacy link in its own frame")
        self.click_in_body(frame)
        wait_until(lambda: pages.opened_addresses(self.opened).count(f"http://{origin}/self") == 1, 15,
                   "the link in the browser")
        self.click_in_body(frame, button=2)
        wait_until(lambda: pages.opened_addresses(self.opened).count(f"http://{origin}/self") == 2, 15,
                   "the middle-clicked link in the browser")
        self.assertEqual(self.listener.seen(), [], "following a link connected from the window")

        # A cid: link or area opens nothing: neither the sender's page in the frame nor the browser.
        for subject in ("Privacy cid link", "Privacy cid area"):
            frame = self.open_case(subject)
            self.click_in_body(frame)
            self.click_in_body(frame, button=2)
            time.sleep(2.5)
            self.assertEqual(self.listener.seen(), [], f"{subject}: the inline part reached the sender")
            self.assertEqual(pages.opened_addresses(self.opened), [f"http://{origin}/self"] * 2, subject)
            self.assertTrue(self.query(BODY), f"{subject}: the message frame went away")

        # Consent: the protocol-relative image is asked for, over https (a TLS hello).
        self.open_case("Privacy protocol-relative image")
        self.assertEqual(self.listener.seen(), [])
        self.click("[data-slot='remote-images-banner'] button")
        hello = wait_until(lambda: [first for first in self.listener.seen() if first[:1] == b"\x16"], 15,
                           "the image asked for over https")
        self.assertTrue(hello)


if __name__ == "__main__":
    unittest.main()
