#!/usr/bin/env python3
"""The control API end to end, with real clients (curl, nghttp, h2load, wrk and raw sockets).

    e2e_test.py (--server CMD... | --port PORT) --managed-program FILE [--wine-prefix DIR]

--server is the command that serves the API and prints "listening on <port>" (given an
extra argument "0": any free port); --port instead names a server that runs already. --managed-program is the program whose digest the server
accepts. With --wine-prefix the server is a Windows program under Wine: paths sent to it are
written in its Z: drive form.
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

ARGS = None
SERVER = None  # the running server: subprocess.Popen
PORT = None
DIGEST = None
WORKDIR = None

NOT_ALLOWED = "HTTP method not allowed"
UNSUPPORTED = "The request's content-type is not supported"
DATE = re.compile(r"^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                  r"\d{4} \d\d:\d\d:\d\d GMT$")
GUARD = 60  # seconds before a test that would otherwise hang gives up


def server_path(path):
    """A local path as the server spells it."""
    if ARGS.wine_prefix:
        return "Z:" + os.path.abspath(path).replace("/", "\\")
    return os.path.abspath(path)


def start_server(extra_args):
    env = dict(os.environ)
    if ARGS.wine_prefix:
        env.update(WINEPREFIX=ARGS.wine_prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    return subprocess.Popen(ARGS.server + extra_args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=env, text=True)


def setUpModule():
    global SERVER, PORT, DIGEST, WORKDIR
    WORKDIR = tempfile.mkdtemp(prefix="control-api-e2e-")
    with open(ARGS.managed_program, "rb") as f:
        DIGEST = hashlib.sha256(f.read()).hexdigest()
    if ARGS.port:
        PORT = ARGS.port
        return
    SERVER = start_server(["0"])
    line = SERVER.stdout.readline()
    match = re.match(r"listening on (\d+)", line)
    if not match:
        raise RuntimeError("server did not start: %r %r" % (line, SERVER.stderr.read()))
    PORT = int(match.group(1))


def tearDownModule():
    request("POST", "/stop")
    if SERVER:
        SERVER.kill()
        SERVER.wait()
    shutil.rmtree(WORKDIR, ignore_errors=True)


class Reply:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body

    def header(self, name):
        return dict(self.headers).get(name)


def curl(protocol, method, path, body=None, headers=(), head=False):
    """One request with curl; `protocol` is http1.0, http1.1 or http2."""
    flags = {"http1.0": ["--http1.0"], "http1.1": ["--http1.1"], "http2": ["--http2-prior-knowledge"]}[protocol]
    cmd = ["curl", "-sS", "-i", "--max-time", str(GUARD)] + flags
    if head:
        cmd.append("-I")
    else:
        cmd += ["-X", method]
    # curl adds a form content type to every -d; a request without one asks for none.
    cmd += ["-H", "Content-Type:", "-H", "Expect:"]
    for h in headers:
        cmd += ["-H", h]
    if body is not None:
        cmd += ["--data-binary", "@-"]
    cmd.append("http://127.0.0.1:%d%s" % (PORT, path))
    out = subprocess.run(cmd, input=(body or "").encode(), capture_output=True, check=True).stdout
    head_part, _, payload = out.partition(b"\r\n\r\n")
    lines = head_part.decode().split("\r\n")
    status = int(lines[0].split(" ")[1])
    headers = [tuple(h.split(": ", 1)) for h in lines[1:]]
    return Reply(status, headers, payload.decode())


def request(method, path, body=None, headers=()):
    return curl("http1.1", method, path, body, headers)


def refusal_message(actual):
    return ("The SHA256 hash of the program requesting execution is: " + actual +
            ". The helper program only allows execution of applications with the SHA256 hash: " + DIGEST + ".")


def processes_with(token):
    """Pids of running processes whose command line holds `token`."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read()
            with open("/proc/%s/stat" % pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if token.encode() in cmdline and state != "Z":
            found.append(int(pid))
    return found


def wait_until(condition, what):
    deadline = time.monotonic() + GUARD
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting: " + what)
        time.sleep(0.05)


def start_body(path, arg):
    return json.dumps({"path": path, "arg": arg})


def raw_exchange(data, read_to_eof=False):
    """Sends raw bytes on a fresh connection; returns what came back (until EOF if asked)."""
    with socket.create_connection(("127.0.0.1", PORT), timeout=GUARD) as s:
        s.sendall(data)
        received = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return received, True
            received += chunk
            if not read_to_eof and b"\r\n\r\n" in received:
                head, _, rest = received.partition(b"\r\n\r\n")
                length = int(re.search(rb"content-length: (\d+)", head).group(1))
                if len(rest) >= length:
                    return received, False


class RoutesOverEveryProtocol(unittest.TestCase):
    CASES = [
        # method, path, body, headers, expected status, expected body (None: the digest)
        ("GET", "/ping", None, (), 200, None),
        ("GET", "/ping/", None, (), 200, None),
        ("GET", "/ping/anything", None, (), 200, None),
        ("GET", "/ping?x=1", None, (), 200, None),
        ("GET", "/PING", None, (), 405, NOT_ALLOWED),
        ("GET", "/pingx", None, (), 405, NOT_ALLOWED),
        ("GET", "/", None, (), 405, NOT_ALLOWED),
        ("GET", "/unknown", None, (), 405, NOT_ALLOWED),
        ("GET", "/start", None, (), 405, NOT_ALLOWED),
        ("GET", "/stop", None, (), 405, NOT_ALLOWED),
        ("POST", "/ping", "", (), 405, NOT_ALLOWED),
        ("PUT", "/start", "", (), 405, NOT_ALLOWED),
        ("DELETE", "/stop", None, (), 405, NOT_ALLOWED),
        ("POST", "/start", '{"path":"x","arg":"y"}', ("Content-Type: text/plain",), 415, UNSUPPORTED),
        ("POST", "/start", '{"path":"x","arg":"y"}', ("Content-Type: */*",), 415, UNSUPPORTED),
        ("POST", "/start", "", (), 400,
         "Request body deserialize error: EOF while parsing a value at line 1 column 0"),
        ("POST", "/start", '{"path":"a"}', ("Content-Type: application/json",), 400,
         "Request body deserialize error: missing field `arg` at line 1 column 12"),
        ("POST", "/stop", "ignored", (), 200, ""),
        ("POST", "/stop/extra", None, (), 200, ""),
        ("POST", "/start", '{"path":"x","arg":"y"}', ("Origin: http://example.com",), 403, "Forbidden"),
    ]

    def check_reply(self, reply, status, body, protocol, label):
        self.assertEqual(reply.status, status, label)
        self.assertEqual(reply.body, body, label)
        names = [n for n, _ in reply.headers]
        self.assertEqual(sorted(names), ["content-length", "content-type", "date"], label)
        self.assertEqual(reply.header("content-type"), "text/plain; charset=utf-8", label)
        self.assertEqual(reply.header("content-length"), str(len(body.encode())), label)
        self.assertRegex(reply.header("date"), DATE, label)

    def test_route_table(self):
        for protocol in ("http1.0", "http1.1", "http2"):
            for method, path, body, headers, status, expected in self.CASES:
                label = "%s %s %s %r" % (protocol, method, path, headers)
                with self.subTest(label):
                    reply = curl(protocol, method, path, body, headers)
                    self.check_reply(reply, status, DIGEST if expected is None else expected, protocol, label)

    def test_head_is_refused_with_the_length_of_the_refusal(self):
        for protocol in ("http1.0", "http1.1", "http2"):
            reply = curl(protocol, "HEAD", "/ping", head=True)
            self.assertEqual(reply.status, 405, protocol)
            self.assertEqual(reply.header("content-length"), "23", protocol)
            self.assertEqual(reply.body, "", protocol)
            self.assertIsNone(reply.header("allow"), protocol)

    def test_refused_starts_answer_200_with_the_refusal_message(self):
        other = os.path.join(WORKDIR, "not-the-program.bin")
        with open(other, "wb") as f:
            f.write(b"one byte off")
        other_digest = hashlib.sha256(b"one byte off").hexdigest()
        for protocol in ("http1.0", "http1.1", "http2"):
            reply = curl(protocol, "POST", "/start", start_body(server_path(other), "x"))
            self.assertEqual(reply.status, 200)
            self.assertEqual(reply.body, refusal_message(other_digest))
            self.assertEqual(len(reply.body), 266)
            for missing in (server_path(os.path.join(WORKDIR, "missing.exe")), server_path(WORKDIR), ""):
                reply = curl(protocol, "POST", "/start/extra", start_body(missing, "x"))
                self.assertEqual((reply.status, reply.body), (200, refusal_message("")))
                self.assertEqual(len(reply.body), 202)


class ManagedProgram(unittest.TestCase):
    def tearDown(self):
        request("POST", "/stop")

    def test_start_replaces_and_stop_ends(self):
        program = server_path(ARGS.managed_program)
        first, second = "first-" + uuid.uuid4().hex, "second-" + uuid.uuid4().hex
        for protocol, token in (("http1.1", first), ("http2", second)):
            reply = curl(protocol, "POST", "/start/extra", start_body(program, token),
                         ("Content-Type: application/json; charset=utf-8",))
            self.assertEqual((reply.status, reply.body), (200, ""))
            wait_until(lambda: processes_with(token), token + " running")
        # The second start ended the first instance before it started its own.
        self.assertEqual(processes_with(first), [])
        self.assertEqual(len(processes_with(second)), 1)

        # A refused start leaves the running instance alone.
        reply = request("POST", "/start", start_body(server_path(os.path.join(WORKDIR, "nothing")), "x"))
        self.assertEqual(reply.body, refusal_message(""))
        self.assertEqual(len(processes_with(second)), 1)

        for _ in range(2):
            self.assertEqual((request("POST", "/stop").status, request("POST", "/stop").body), (200, ""))
        self.assertEqual(processes_with(second), [])

    def test_client_of_a_start_sees_its_connection_close(self):
        # Had the managed program inherited the connection's socket, the close would never
        # reach the client while the program runs.
        token = "inherit-" + uuid.uuid4().hex
        body = start_body(server_path(ARGS.managed_program), token).encode()
        data = (b"POST /start HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: %d\r\n\r\n" % len(body)) + body
        received, closed = raw_exchange(data, read_to_eof=True)
        self.assertTrue(received.startswith(b"HTTP/1.1 200 OK\r\n"), received)
        self.assertTrue(closed)
        self.assertEqual(len(processes_with(token)), 1)


class WireBehaviour(unittest.TestCase):
    def test_http10_keep_alive_only_when_asked(self):
        with socket.create_connection(("127.0.0.1", PORT), timeout=GUARD) as s:
            for _ in range(2):
                s.sendall(b"GET /ping HTTP/1.0\r\nConnection: keep-alive\r\n\r\n")
                data = b""
                while not data.endswith(DIGEST.encode()):
                    data += s.recv(4096)
                self.assertIn(b"\r\nconnection: keep-alive\r\n", data)
        received, closed = raw_exchange(b"GET /ping HTTP/1.0\r\n\r\n", read_to_eof=True)
        self.assertTrue(closed)
        self.assertNotIn(b"connection:", received)

    def test_pipelined_requests_in_order(self):
        data = (b"GET /ping HTTP/1.1\r\n\r\n"
                b"POST /stop HTTP/1.1\r\nContent-Length: 0\r\n\r\n"
                b"GET /unknown HTTP/1.1\r\n\r\n"
                b"GET /ping/last HTTP/1.1\r\nConnection: close\r\n\r\n")
        received, closed = raw_exchange(data, read_to_eof=True)
        statuses = re.findall(rb"HTTP/1.1 (\d+) ", received)
        self.assertEqual(statuses, [b"200", b"200", b"405", b"200"])
        self.assertTrue(received.endswith(DIGEST.encode()))

    def test_continue_only_when_the_body_is_wanted(self):
        body = start_body(server_path(os.path.join(WORKDIR, "nothing")), "x").encode()
        head = b"POST /start HTTP/1.1\r\nContent-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: %d\r\n\r\n" % len(body)
        with socket.create_connection(("127.0.0.1", PORT), timeout=GUARD) as s:
            s.sendall(head)
            interim = b""
            while not interim.endswith(b"\r\n\r\n"):
                interim += s.recv(1)
            self.assertEqual(interim, b"HTTP/1.1 100 Continue\r\n\r\n")
            s.sendall(body)
            reply = b""
            while not reply.endswith(b"."):
                reply += s.recv(4096)
            self.assertTrue(reply.startswith(b"HTTP/1.1 200 OK"))
        refused, _ = raw_exchange(head.replace(b"application/json", b"text/plain"))
        self.assertTrue(refused.startswith(b"HTTP/1.1 415 "), refused)

    def test_multi_megabyte_chunked_body(self):
        filler = "f" * (8 << 20)
        body = json.dumps({"unknown": [filler, {"deep": filler}], "arg": "x",
                           "path": server_path(os.path.join(WORKDIR, "nothing"))})
        cmd = ["curl", "-sS", "--max-time", str(GUARD), "--http1.1", "-H", "Transfer-Encoding: chunked",
               "-H", "Content-Type: application/json", "--data-binary", "@-",
               "http://127.0.0.1:%d/start" % PORT]
        out = subprocess.run(cmd, input=body.encode(), capture_output=True, check=True).stdout.decode()
        self.assertEqual(out, refusal_message(""))

    def test_not_http_gets_400_and_close(self):
        received, closed = raw_exchange(b"NOT HTTP AT ALL\r\n\r\n", read_to_eof=True)
        self.assertTrue(received.startswith(b"HTTP/1.1 400 Bad Request\r\n"), received)
        self.assertTrue(closed)

    def test_ipv6_loopback_finds_no_listener(self):
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
            s.settimeout(GUARD)
            with self.assertRaises(OSError):
                s.connect(("::1", PORT))


class RealClients(unittest.TestCase):
    def test_nghttp(self):
        out = subprocess.run(["nghttp", "-v", "http://127.0.0.1:%d/ping" % PORT], capture_output=True,
                             text=True, timeout=GUARD, check=True).stdout
        self.assertIn(":status: 200", out)
        self.assertIn("content-type: text/plain; charset=utf-8", out)
        self.assertIn("content-length: 64", out)
        self.assertTrue(out.rstrip().endswith(DIGEST) or DIGEST in out)

    def test_h2load_many_streams(self):
        out = subprocess.run(["h2load", "-n", "400", "-c", "4", "-m", "16", "http://127.0.0.1:%d/ping" % PORT],
                             capture_output=True, text=True, timeout=GUARD, check=True).stdout
        self.assertRegex(out, r"requests: 400 total, 400 started, 400 done, 400 succeeded, 0 failed, 0 errored")
        self.assertRegex(out, r"status codes: 400 2xx")

    def test_wrk_keep_alive(self):
        out = subprocess.run(["wrk", "-t", "1", "-c", "8", "-d", "1s", "http://127.0.0.1:%d/ping" % PORT],
                             capture_output=True, text=True, timeout=GUARD, check=True).stdout
        self.assertRegex(out, r"\d+ requests in")
        self.assertNotIn("Non-2xx", out)
        self.assertNotIn("Socket errors", out)


class FixedEndpoint(unittest.TestCase):
    def test_port_in_use_is_fatal_with_the_bind_text(self):
        if ARGS.port:
            self.skipTest("the server runs already")
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as holder:
            try:
                holder.bind(("127.0.0.1", 47890))
            except OSError:
                self.skipTest("port 47890 is in use by something else")
            holder.listen(1)
            server = start_server([])
            _, err = server.communicate(timeout=GUARD)
            self.assertEqual(server.returncode, 1)
            self.assertRegex(err.strip().splitlines()[-1],
                             r"^error binding to 127\.0\.0\.1:47890: error creating server listener: "
                             r".+ \(os error \d+\)$")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", nargs="+")
    parser.add_argument("--port", type=int)
    parser.add_argument("--managed-program", required=True)
    parser.add_argument("--wine-prefix")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
