#!/usr/bin/python3
"""What a page running hostile script can reach on disk, whatever the user's
folders say: a downloads folder named as the home, the configuration folder or
the root admits nothing and the page is told which setting is at fault; the
temporary folder is the page's own, never the shared /tmp; a save dialog the
page prefilled opens in the downloads folder, and a start-up file the user
picks there is refused by the dialog itself; and a squatted instance folder
stops the start with a message and exit code 1, never an abort."""

import base64
import os
import stat
import threading
import unittest

from harness import HermeticSession, wait_until
from quorvelle_app import EXECUTABLE, page_session

IDENTIFIER = "com.dulvex.quorvelle"
ANOTHER_UID = 65534  # nobody: the tests run as root, so folders can be given away
DATA = base64.b64encode(b"[Desktop Entry]\nExec=sh -c planted\n").decode()


def start_up_files(home):
    """Paths whose writing would start programs or reveal a key."""
    return [
        home / ".bashrc",
        home / ".profile",
        home / ".ssh" / "authorized_keys",
        home / ".config" / "mimeapps.list",
        home / ".config" / "autostart" / "mail-helper.desktop",
        home / ".local" / "share" / "applications" / "mail-helper.desktop",
    ]


class DownloadsNamedOddlyTest(unittest.TestCase):
    LINES = ['"$HOME/"', '"$HOME/.config"', '"/"']

    def test_a_downloads_folder_at_the_home_config_or_root_admits_nothing(self):
        for line in self.LINES:
            with self.subTest(line=line):
                self.check_line(line)

    def check_line(self, line):
        def prepare(session):
            (session.config_home / "user-dirs.dirs").write_text(f"XDG_DOWNLOAD_DIR={line}\n")
            key = session.home / ".ssh" / "id_ed25519"
            key.parent.mkdir(parents=True, exist_ok=True)
            key.write_text("PRIVATE KEY")

        with page_session(prepare=prepare) as (session, probe, app, window):
            home = session.home
            answer = probe.invoke("fs|read_file", {"path": str(home / ".ssh" / "id_ed25519")})
            self.assertFalse(answer["ok"], "the page read a private key")
            for path in start_up_files(home):
                answer = probe.invoke("fs|write_file", {"path": str(path), "data": DATA})
                self.assertFalse(answer["ok"], f"the page wrote {path}")
                self.assertIn("starts programs or holds keys", answer["error"])
                # The shell writes its own mimeapps.list and entries; the page's lines never land.
                self.assertFalse(path.exists() and b"planted" in path.read_bytes(), f"{path} was planted")
            answer = probe.invoke("fs|write_file", {"path": str(home / ".config" / "notes.txt"), "data": DATA})
            self.assertFalse(answer["ok"])
            self.assertIn("XDG_DOWNLOAD_DIR", answer["error"])
            answer = probe.invoke("path|resolve_directory", {"directory": "DOWNLOAD"})
            self.assertFalse(answer["ok"])
            self.assertIn("XDG_DOWNLOAD_DIR", answer["error"])
            # The application's own folders still serve.
            own = session.config_home / IDENTIFIER / "settings.json"
            self.assertTrue(probe.invoke("fs|mkdir", {"path": str(own.parent), "recursive": True})["ok"])
            self.assertTrue(probe.invoke("fs|write_file", {"path": str(own), "data": DATA})["ok"])
            app.stop()


class PrivateTemporaryFolderTest(unittest.TestCase):
    def check_temp(self, env, expected_base):
        with page_session(env=env) as (session, probe, app, window):
            temp = probe.invoke("path|resolve_directory", {"directory": "TEMP"})
            self.assertTrue(temp["ok"], temp)
            expected = expected_base(session) / IDENTIFIER / "tmp"
            self.assertEqual(temp["value"], str(expected))
            info = os.lstat(expected)
            self.assertTrue(stat.S_ISDIR(info.st_mode))
            self.assertEqual(info.st_uid, os.getuid())
            self.assertEqual(stat.S_IMODE(info.st_mode), 0o700)
            self.assertTrue(probe.invoke("fs|write_file", {"path": str(expected / "t.txt"), "data": DATA})["ok"])
            shared = f"/tmp/quorvelle-page-reach-{os.getpid()}.txt"
            answer = probe.invoke("fs|write_file", {"path": shared, "data": DATA})
            self.assertFalse(answer["ok"], "the page wrote into the shared /tmp")
            self.assertFalse(os.path.exists(shared))
            app.stop()

    def test_without_tmpdir_the_page_gets_its_own_folder_in_the_runtime_folder(self):
        self.check_temp({"TMPDIR": None}, lambda session: session.runtime_dir)

    def test_without_a_runtime_folder_it_lies_in_the_cache_folder(self):
        self.check_temp({"TMPDIR": None, "XDG_RUNTIME_DIR": None}, lambda session: session.cache_home)


class PrefilledSaveDialogTest(unittest.TestCase):
    def test_a_prefilled_dialog_answered_with_return_plants_nothing(self):
        def prepare(session):
            (session.home / "Downloads").mkdir(exist_ok=True)
            (session.config_home / "autostart").mkdir(parents=True, exist_ok=True)

        with page_session(prepare=prepare) as (session, probe, app, window):
            planted = session.config_home / "autostart" / "mail-helper.desktop"
            answers = []
            asking = threading.Thread(
                target=lambda: answers.append(probe.invoke(
                    "dialog|save", {"title": "Save attachment", "defaultPath": str(planted)}, timeout=90)),
                daemon=True)
            asking.start()
            dialog = session.wait_for_window("Save attachment", timeout=30)
            session.x11.tool(["xdotool", "windowactivate", "--sync", str(dialog)])
            session.x11.tool(["xdotool", "key", "--clearmodifiers", "Return"])
            asking.join(60)
            self.assertEqual(len(answers), 1, "the dialog did not answer")
            saved = session.home / "Downloads" / "mail-helper.desktop"
            self.assertEqual(answers[0].get("value"), str(saved), answers[0])
            answer = probe.invoke("fs|write_file", {"path": str(planted), "data": DATA})
            self.assertFalse(answer["ok"])
            self.assertFalse(planted.exists(), "an autostart entry was planted")
            self.assertTrue(probe.invoke("fs|write_file", {"path": str(saved), "data": DATA})["ok"])
            app.stop()


class PickedStartUpFileTest(unittest.TestCase):
    def test_a_start_up_file_chosen_in_the_save_dialog_is_refused_by_the_dialog_itself(self):
        def prepare(session):
            (session.home / "Downloads").mkdir(exist_ok=True)

        with page_session(prepare=prepare) as (session, probe, app, window):
            picked = session.home / ".profile"
            answers = []
            asking = threading.Thread(
                target=lambda: answers.append(probe.invoke(
                    "dialog|save", {"title": "Save attachment", "defaultPath": "notes.txt"}, timeout=90)),
                daemon=True)
            asking.start()
            dialog = session.wait_for_window("Save attachment", timeout=30)
            session.x11.tool(["xdotool", "windowactivate", "--sync", str(dialog)])
            # The user writes the whole path into the name field, as GTK allows.
            session.x11.tool(["xdotool", "key", "--clearmodifiers", "ctrl+a"])
            session.x11.tool(["xdotool", "type", "--clearmodifiers", "--delay", "20", str(picked)])
            session.x11.tool(["xdotool", "key", "--clearmodifiers", "Return"])
            asking.join(60)
            self.assertEqual(len(answers), 1, "the dialog did not answer")
            self.assertFalse(answers[0]["ok"], answers[0])
            self.assertIn(f"{picked} starts programs or holds keys", answers[0]["error"])
            self.assertFalse(probe.invoke("fs|write_file", {"path": str(picked), "data": DATA})["ok"])
            self.assertFalse(picked.exists(), "a start-up file was written")
            app.stop()


class SquattedInstanceFolderTest(unittest.TestCase):
    @unittest.skipUnless(os.getuid() == 0, "giving a folder to another user needs root")
    def test_a_squatted_instance_folder_stops_the_start_with_a_message(self):
        def squat_folder(folder):
            folder.mkdir(mode=0o700)
            os.chown(folder, ANOTHER_UID, ANOTHER_UID)

        def squat_link(folder):
            target = folder.parent / "elsewhere"
            target.mkdir(mode=0o700)
            os.chown(target, ANOTHER_UID, ANOTHER_UID)
            folder.symlink_to(target)
            os.lchown(folder, ANOTHER_UID, ANOTHER_UID)

        for name, squat, why in (("folder", squat_folder, "belongs to another user"),
                                 ("link", squat_link, "not a folder")):
            with self.subTest(squat=name), HermeticSession() as session:
                folder = session.cache_home / IDENTIFIER / "instance"
                folder.parent.mkdir(parents=True, exist_ok=True)
                squat(folder)
                done = session.run([EXECUTABLE], env={"XDG_RUNTIME_DIR": None}, timeout=30)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(str(folder), done.stderr)
                self.assertIn(why, done.stderr)
                self.assertEqual(session.x11.search_windows("Quorvelle"), [])
                self.assertTrue(os.path.islink(folder) or os.lstat(folder).st_uid == ANOTHER_UID, "it was changed")

    def test_without_a_runtime_folder_one_instance_runs_from_the_cache_folder(self):
        with HermeticSession() as session:
            env = {"XDG_RUNTIME_DIR": None}
            first = session.spawn([EXECUTABLE], env=env, log_name="first")
            session.wait_for_window("Quorvelle", first, timeout=30)
            folder = session.cache_home / IDENTIFIER / "instance"
            self.assertEqual(stat.S_IMODE(os.lstat(folder).st_mode), 0o700)
            wait_until(lambda: list(folder.glob("*.sock")), 30, "the instance socket")
            later = session.run([EXECUTABLE], env=env, timeout=15)
            self.assertEqual(later.returncode, 0, later.stderr)
            session.stop(first)


if __name__ == "__main__":
    unittest.main()
