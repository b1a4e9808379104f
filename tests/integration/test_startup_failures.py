#!/usr/bin/python3
"""Start-up that no bad file stops: a mimeapps.list that does not parse, a
read-only home, and no display at all (a message and an exit code, no abort)."""

import os
import signal
import stat
import unittest

from harness import HermeticSession
from quorvelle_app import EXECUTABLE, Quorvelle

GARBAGE = "this is not a key file\n[[[\n\x01\x02 = =\n"


def make_read_only(*folders):
    for folder in folders:
        os.chmod(folder, stat.S_IRUSR | stat.S_IXUSR)


def make_writable(*folders):
    for folder in folders:
        os.chmod(folder, stat.S_IRWXU)


class StartupFailureTest(unittest.TestCase):
    def test_a_mimeapps_list_that_does_not_parse(self):
        with HermeticSession() as session:
            mimeapps = session.config_home / "mimeapps.list"
            mimeapps.write_text(GARBAGE)
            app = Quorvelle(session)
            app.wait_window()
            self.assertIsNone(app.proc.poll())
            self.assertEqual(mimeapps.read_text(), GARBAGE, "the file is left as it is")
            warnings = [line for line in app.output().splitlines() if line.startswith("warning: link schemes")]
            self.assertEqual(len(warnings), 1, app.output())
            self.assertIn("mimeapps.list", warnings[0])
            app.proc.send_signal(signal.SIGTERM)
            self.assertEqual(app.wait_exit(), 0)

    def test_a_read_only_home(self):
        with HermeticSession() as session:
            folders = [session.data_home, session.cache_home, session.config_home, session.home]
            if os.geteuid() == 0:
                # Permissions do not stop root; a read-only mount of the home does.
                argv = ["unshare", "-m", "sh", "-c", 'mount --bind -o ro "$HOME" "$HOME" && exec "$0"', EXECUTABLE]
            else:
                argv = [EXECUTABLE]
                make_read_only(*folders)
            try:
                proc = session.spawn(argv, log_name="quorvelle")
                session.wait_for_window("Quorvelle", proc, timeout=30)
                self.assertIsNone(proc.poll())
                output = session.output(proc)
                warnings = [line for line in output.splitlines() if line.startswith("warning: link schemes")]
                self.assertEqual(len(warnings), 1, output)
                self.assertIn("Read-only file system" if os.geteuid() == 0 else "ermission denied", warnings[0])
                proc.send_signal(signal.SIGTERM)
                self.assertEqual(session.wait(proc, 15), 0)
            finally:
                if os.geteuid() != 0:
                    make_writable(*reversed(folders))

    def test_no_display(self):
        with HermeticSession() as session:
            done = session.run([EXECUTABLE], env={"DISPLAY": None, "WAYLAND_DISPLAY": None}, timeout=30)
            self.assertGreater(done.returncode, 0, f"ended with {done.returncode}: {done.stderr}")
            self.assertIn("display", done.stderr)


if __name__ == "__main__":
    unittest.main()
