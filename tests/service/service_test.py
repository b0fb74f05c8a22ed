#!/usr/bin/env python3
"""helper.exe under Wine's service control manager.

    service_test.py --wine-run WINE_RUN --prefix DIR --helper EXE --probe EXE --managed-program EXE
                    [--e2e E2E_TEST_PY]

Needs a persistent wineserver for the prefix (services die with the wineserver otherwise).
"""
import argparse
import json
import os
import re
import socket
import subprocess
import sys
import time
import unittest
import uuid

ARGS = None
NAME = "MorvaneHelperService"
PORT = 47890
GUARD = 60
RUNNING, STOPPED = 4, 1


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(*args, check=True, **kwargs):
    return subprocess.run([ARGS.wine_run, ARGS.prefix] + list(args), capture_output=True, text=True,
                          timeout=GUARD, check=check, **kwargs)


def sc(*args, check=True):
    return wine("sc", *args, check=check)


def probe(*args):
    return wine(ARGS.probe, *[str(a) for a in args]).stdout.strip()


def status():
    match = re.fullmatch(r"state=(\d+) exit=(\d+) pid=(\d+)", probe("status", NAME))
    assert match, "no status"
    return tuple(int(g) for g in match.groups())


def control(code):
    return probe("control", NAME, code)


def wait_until(condition, what):
    deadline = time.monotonic() + GUARD
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting: " + what)
        time.sleep(0.1)


def http(method, path, body=None):
    cmd = ["curl", "-sS", "--max-time", "10", "-X", method, "-H", "Content-Type:", "-w", "\n%{http_code}"]
    if body is not None:
        cmd += ["--data-binary", body]
    out = subprocess.run(cmd + ["http://127.0.0.1:%d%s" % (PORT, path)], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    text, _, code = out.stdout.rpartition("\n")
    return int(code), text


def holder_socket():
    """A socket for the control port with Windows' binding rules: connections of an ended
    process that linger in TIME_WAIT do not block the port, a listener does."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    return s


def port_is_free():
    with holder_socket() as s:
        try:
            s.bind(("127.0.0.1", PORT))
            return True
        except OSError:
            return False


def processes_with(token):
    found = []
    for pid in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if token.encode() in f.read():
                    found.append(int(pid))
        except (OSError, ValueError):
            continue
    return found


class ExitWatch:
    """Watches a Windows process (by its Windows pid) and tells its exit code."""

    def __init__(self, pid):
        env = dict(os.environ, WINEDEBUG="-all")
        self.process = subprocess.Popen([ARGS.wine_run, ARGS.prefix, ARGS.probe, "wait-exit", str(pid)],
                                        stdout=subprocess.PIPE, text=True, env=env)
        first = self.process.stdout.readline().strip()
        assert first == "waiting", first

    def exit_code(self):
        out, _ = self.process.communicate(timeout=GUARD)
        return int(re.search(r"exit=(\d+)", out).group(1))


class ServiceUnderWine(unittest.TestCase):
    def setUp(self):
        sc("stop", NAME, check=False)
        sc("delete", NAME, check=False)
        sc("create", NAME, "binPath=", windows_path(ARGS.helper), "start=", "demand")

    def tearDown(self):
        if status()[0] != STOPPED:
            sc("stop", NAME, check=False)
            wait_until(lambda: status()[0] == STOPPED, "service stopped")
        sc("delete", NAME, check=False)

    def start_service(self):
        sc("start", NAME)
        wait_until(lambda: status()[0] == RUNNING, "service running")
        wait_until(lambda: http("GET", "/ping"), "control API answering")
        return status()[2]

    def stop_service(self):
        pid = status()[2]
        watch = ExitWatch(pid)
        # The process ends right after it answered the stop; Wine's manager may then tell sc
        # that the connection broke (109) although the stop went through. What counts is the
        # state below and the exit code.
        sc("stop", NAME, check=False)
        code = watch.exit_code()
        wait_until(lambda: status()[0] == STOPPED, "service shown stopped")
        return code

    def test_lifecycle_and_controls(self):
        self.start_service()
        code, digest = http("GET", "/ping")
        self.assertEqual(code, 200)
        self.assertRegex(digest, r"^[0-9a-f]{64}$")

        self.assertEqual(control(4), "ok state=%d" % RUNNING)  # interrogate
        # Pause and user-defined controls change nothing. The handler answers them with 120
        # (ERROR_CALL_NOT_IMPLEMENTED; its answers are checked in process as well); Windows
        # passes that on, refuses pause itself (1052) as it is not accepted, and Wine's
        # manager reports the user-defined controls as delivered.
        self.assertIn(control(2), ("error 120", "error 1052"))
        for code in (128, 200, 255):
            self.assertIn(control(code), ("error 120", "ok state=%d" % RUNNING), code)
        self.assertEqual(status()[0], RUNNING)
        self.assertEqual(http("GET", "/ping"), (200, digest))

        self.assertEqual(self.stop_service(), 0)
        self.assertEqual(status()[1], 0)  # no error recorded
        # Stopped for good, and it can be started again; start parameters change nothing.
        sc("start", NAME, "--port", "1")
        wait_until(lambda: http("GET", "/ping"), "control API answering")
        self.assertEqual(http("GET", "/ping"), (200, digest))
        self.assertEqual(self.stop_service(), 0)

    def test_stop_leaves_the_managed_program_running(self):
        self.start_service()
        token = "service-" + uuid.uuid4().hex
        body = json.dumps({"path": windows_path(ARGS.managed_program), "arg": token})
        self.assertEqual(http("POST", "/start", body), (200, ""))
        wait_until(lambda: processes_with(token), "managed program running")
        try:
            self.assertEqual(self.stop_service(), 0)
            self.assertTrue(processes_with(token), "the managed program must outlive the service")
            # It holds nothing of the control port.
            self.assertTrue(port_is_free())
            # A new service process starts with an empty slot: its stop ends nothing.
            self.start_service()
            self.assertEqual(http("POST", "/stop"), (200, ""))
            self.assertTrue(processes_with(token))
        finally:
            for pid in processes_with(token):
                os.kill(pid, 9)

    def test_port_held_by_another_program_stops_the_service(self):
        with holder_socket() as holder:
            holder.bind(("127.0.0.1", PORT))
            holder.listen(1)
            self.assertEqual(probe("start-watch", NAME), "exit=1")
            state, win32_exit, _ = wait_until(lambda: status()[0] == STOPPED and status(), "service stopped")
            self.assertEqual(win32_exit, 10048)  # WSAEADDRINUSE, the bind failure
        # Once the port is free again the service starts normally.
        self.start_service()
        self.assertEqual(self.stop_service(), 0)

    def test_control_api_end_to_end(self):
        if not ARGS.e2e:
            self.skipTest("no end-to-end suite given")
        self.start_service()
        result = subprocess.run([sys.executable, ARGS.e2e, "--port", str(PORT), "--managed-program",
                                 ARGS.managed_program, "--wine-prefix", ARGS.prefix],
                                capture_output=True, text=True, timeout=600)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


class RunFromACommandPrompt(unittest.TestCase):
    def test_one_error_line_and_exit_code_1(self):
        for extra in ([], ["--install", "MorvaneHelperService"]):
            result = wine(ARGS.helper, *extra, check=False)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stdout, "")
            lines = result.stderr.splitlines()
            lines = [line for line in lines if "wine32" not in line and "multiarch" not in line and line.strip()]
            self.assertEqual(len(lines), 1, result.stderr)
            self.assertRegex(lines[0],
                             r'^Error: Winapi\(Os \{ code: 1063, kind: Uncategorized, message: "[^"\\]+" \}\)$')


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--wine-run", "--prefix", "--helper", "--probe", "--managed-program"):
        parser.add_argument(option, required=True)
    parser.add_argument("--e2e")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
