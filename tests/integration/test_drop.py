#!/usr/bin/python3
"""A file dropped onto the window never navigates the page; the page hears of it."""

import tempfile
import textwrap
import time
import unittest
from contextlib import contextmanager
from pathlib import Path

from harness import wait_until
from quorvelle_app import page_session

# A small window that starts a drag of one file, as a file manager would.
DRAG_SOURCE = textwrap.dedent(
    """
    import sys
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk, Gtk

    uri = sys.argv[1]
    window = Gtk.Window(title="Drag source")
    window.set_default_size(160, 120)
    window.move(1300, 50)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag me"))
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_add_uri_targets()
    box.connect("drag-data-get", lambda w, ctx, data, info, time: data.set_uris([uri]))
    window.add(box)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()
    """
)


@contextmanager
def file_dragged_onto(session, window, path: Path):
    """Drags `path` with the mouse from a source window onto `window`. The source
    lives until the block ends: the drop asks it for the data."""
    source = session.spawn(["/usr/bin/python3", "-c", DRAG_SOURCE, path.as_uri()], log_name="drag-source")
    source_window = session.wait_for_window("Drag source", source)
    x11 = session.x11
    start = x11.window_info(source_window).centre
    target = x11.window_info(window).centre
    x11.tool(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1])])
    x11.tool(["xdotool", "mousedown", "1"])
    # A drag starts after the pointer moves a few pixels with the button held.
    for step in range(1, 21):
        x = start[0] + (target[0] - start[0]) * step // 20
        y = start[1] + (target[1] - start[1]) * step // 20
        x11.tool(["xdotool", "mousemove", str(x), str(y)])
        time.sleep(0.05)
    time.sleep(0.5)
    x11.tool(["xdotool", "mouseup", "1"])
    try:
        yield
    finally:
        session.stop(source)


class DropTest(unittest.TestCase):
    def test_a_dropped_file_is_reported_and_the_page_stays(self):
        dropped = Path(tempfile.mkdtemp()) / "letter.txt"
        dropped.write_text("hello")
        with page_session() as (session, probe, app, window):
            probe.listen("webshell://drag-drop")
            # Without a session the page goes on to the sign-in page after it
            # connects; the drop is checked against the page it settled on.
            def on_sign_in():
                href = probe.request("state")["value"]["href"]
                return href if href.partition("#")[2].startswith("/auth") else None

            before = wait_until(on_sign_in, 20, "the sign-in page")

            with file_dragged_onto(session, window, dropped):
                event = probe.wait_event("webshell://drag-drop", timeout=15)[0]
                self.assertEqual(event["payload"]["paths"], [str(dropped)])
                self.assertEqual(event["payload"]["type"], "drop")
                time.sleep(1.0)  # a chance for the drop to navigate the page, which it must not
                self.assertEqual(probe.request("state")["value"]["href"], before)
            app.stop()


if __name__ == "__main__":
    unittest.main()
