#!/usr/bin/python3
"""`make run`'s starter: the contract service ends with the program (also on
Ctrl+C), and a port already taken gets one clear line. The program is a
stand-in here; the service is the real one."""

import os
import signal
import socket
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
RUN_DEV = ROOT / "scripts" / "run-dev"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listening(port):
    with socket.socket() as client:
        client.settimeout(0.5)
        return client.connect_ex(("127.0.0.1", port)) == 0


def wait_until(check, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(0.1)
    return check()


class RunDevTest(unittest.TestCase):
    def setUp(self):
        self.build = Path(tempfile.mkdtemp(prefix="run-dev-"))
        self.port = free_port()

    def stand_in(self, body):
        program = self.build / "quorvelle"
        program.write_text("#!/bin/sh\n" + body + "\n")
        program.chmod(0o755)

    def start(self):
        return subprocess.Popen(
            [str(RUN_DEV), str(self.build), str(self.port)],
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
            start_new_session=True,
        )

    def test_the_service_stops_when_the_program_quits(self):
        # The stand-in quits once it has seen the service answer.
        self.stand_in(f"curl -s -o /dev/null http://127.0.0.1:{self.port}/api/v1/updates/linux/x86_64/1.0.0 && echo served")
        run = self.start()
        out, err = run.communicate(timeout=120)
        self.assertEqual(run.returncode, 0, err)
        self.assertIn(f"Contract service: http://127.0.0.1:{self.port}", out)
        self.assertIn("served", out)
        self.assertTrue(wait_until(lambda: not listening(self.port), 30), "the contract service outlived the program")

    def test_ctrl_c_stops_the_program_and_the_service(self):
        self.stand_in("echo started; exec sleep 60")
        run = self.start()
        started = wait_until(lambda: listening(self.port), 60)
        self.assertTrue(started, "the contract service never listened")
        time.sleep(0.5)
        # What the terminal does on Ctrl+C: the signal to the foreground group.
        os.killpg(run.pid, signal.SIGINT)
        run.communicate(timeout=30)
        self.assertNotEqual(run.returncode, 0)
        self.assertTrue(wait_until(lambda: not listening(self.port), 30), "the contract service outlived Ctrl+C")

    def test_a_port_in_use_gets_one_clear_line(self):
        self.stand_in("echo should-not-start")
        with socket.socket() as holder:
            holder.bind(("127.0.0.1", self.port))
            holder.listen()
            run = self.start()
            out, err = run.communicate(timeout=120)
        self.assertNotEqual(run.returncode, 0)
        self.assertNotIn("should-not-start", out)
        self.assertEqual(
            err.strip().splitlines(),
            [f"dev-service: port {self.port} on 127.0.0.1 is already in use; stop what holds it or pick another port"],
        )


if __name__ == "__main__":
    unittest.main()
