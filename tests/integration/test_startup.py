#!/usr/bin/python3
"""The real executable starts, shows its window with the splash, and ends cleanly."""

import os
import signal
import tempfile
import time
import unittest
from pathlib import Path

from harness import HermeticSession, colour_stats, wait_until
from quorvelle_app import Quorvelle


SPLASH_BACKGROUND = (0xFD, 0xFC, 0xFB)


def dark_share(stats):
    """Pixels of the name and the spinner: much darker than the background."""
    dark = sum(count for colour, count in stats.counts.items() if sum(colour) < 3 * 160)
    return dark / stats.total


def web_processes(pid: int) -> list[Path]:
    """The web view's page processes among the program's children."""
    found = []
    for entry in Path("/proc").iterdir():
        try:
            if not entry.name.isdigit() or not (entry / "comm").read_text().startswith("WebKitWebProces"):
                continue
            if int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1]) == pid:
                found.append(entry)
        except (OSError, IndexError, ValueError):
            continue
    return found


def rasteriser_threads(process: Path) -> list[str]:
    """The software GL rasteriser's threads running in a process (its driver may be loaded unused)."""
    names = []
    for task in (process / "task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
        except OSError:
            continue
        if name.startswith(("llvmpipe", "softpipe")):
            names.append(name)
    return sorted(names)


def environment(process: Path) -> dict[str, str]:
    pairs = (entry.split("=", 1) for entry in (process / "environ").read_bytes().decode().split("\0") if "=" in entry)
    return dict(pairs)


def has_gpu() -> bool:
    dri = Path("/dev/dri")
    return Path("/dev/nvidiactl").exists() or (dri.is_dir() and any(n.startswith("renderD") for n in os.listdir(dri)))


class StartupTest(unittest.TestCase):
    def test_window_with_the_splash_then_a_clean_end(self):
        with HermeticSession() as session:
            app = Quorvelle(session)
            window = app.wait_window()
            info = session.x11.window_info(window)
            self.assertEqual((info.width, info.height), (1200, 780))
            hints = session.x11.size_hints(window)
            self.assertEqual(hints.min_size, (720, 480))
            self.assertIsNone(hints.max_size)

            # The splash: its warm white with the dark name and spinner on it.
            shot = Path(tempfile.mkdtemp()) / "splash.png"
            for _ in range(40):
                session.x11.screenshot(str(shot), window)
                stats = colour_stats(str(shot))
                if stats.dominant == SPLASH_BACKGROUND and dark_share(stats) > 0.0005:
                    break
                time.sleep(0.25)
            self.assertEqual(stats.dominant, SPLASH_BACKGROUND)
            self.assertGreater(dark_share(stats), 0.0005, "no name painted on the splash")

            app.proc.send_signal(signal.SIGTERM)
            self.assertEqual(app.wait_exit(), 0)

    @unittest.skipIf(has_gpu(), "a GPU draws here: the engine composites on it")
    def test_without_a_gpu_the_page_is_painted_without_the_software_gl(self):
        # The compositor on a software rasteriser holds more memory than the page itself.
        with HermeticSession() as session:
            app = Quorvelle(session)
            window = app.wait_window()
            shot = Path(tempfile.mkdtemp()) / "splash.png"
            for _ in range(40):
                session.x11.screenshot(str(shot), window)
                if colour_stats(str(shot)).dominant == SPLASH_BACKGROUND:
                    break
                time.sleep(0.25)
            self.assertEqual(colour_stats(str(shot)).dominant, SPLASH_BACKGROUND, "the page was not painted")
            time.sleep(2.0)  # the engine starts its compositor with the first paint
            processes = web_processes(app.proc.pid)
            self.assertTrue(processes, "no web process found")
            for process in processes:
                self.assertEqual(rasteriser_threads(process), [])
            app.stop()

    def test_the_page_process_collects_its_whole_script_heap_unless_told_otherwise(self):
        # The engine's script options reach the page's process through its environment; one the
        # user (or a benchmark) gives is kept.
        for given, expected in ((None, "false"), ("true", "true")):
            with self.subTest(given=given), HermeticSession() as session:
                app = Quorvelle(session, env={"JSC_useGenerationalGC": given})
                app.wait_window()
                processes = wait_until(lambda: web_processes(app.proc.pid), 20, "the web process")
                for process in processes:
                    self.assertEqual(environment(process).get("JSC_useGenerationalGC"), expected)
                app.stop()

    def test_the_window_cannot_be_made_smaller_than_its_minimum(self):
        with HermeticSession() as session:
            app = Quorvelle(session)
            window = app.wait_window()
            session.x11.tool(["xdotool", "windowsize", hex(window), "300", "200"])
            time.sleep(0.5)
            info = session.x11.window_info(window)
            self.assertGreaterEqual(info.width, 720)
            self.assertGreaterEqual(info.height, 480)
            app.stop()


if __name__ == "__main__":
    unittest.main()
