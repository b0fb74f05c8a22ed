#!/usr/bin/env python3
"""Benchmarks of the control API, each printed beside its reference (not a test).

1. GET /ping over HTTP/1.1 keep-alive (wrk) and h2c (h2load): the helper beside nginx
   serving the same 64-byte body with the same content type, on other loopback ports.
2. The latency of POST /start for a 64 MiB pinned program beside `sha256sum` of the same
   file (reading and hashing the file is most of a start's work).

    bench/run_bench.py [--duration SECONDS] [--connections N]

Builds what it needs in build/bench (native, optimised, pinned to the 64 MiB program) and
runs that helper on its own port, 127.0.0.1:47890, which must be free.
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "bench")
PINNED_SIZE = 64 << 20


def run(cmd, **kwargs):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kwargs).stdout


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("nothing listens on %d" % port)


def make_pinned_program(workdir):
    """The demo program padded to 64 MiB: still runnable, and big enough to hash."""
    demo_build = os.path.join(BUILD, "demo-only")
    run(["cmake", "--preset", "native", "-B", demo_build, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF"], cwd=ROOT)
    run(["cmake", "--build", demo_build, "--target", "managed-demo"], cwd=ROOT)
    pinned = os.path.join(workdir, "pinned-program")
    shutil.copyfile(os.path.join(demo_build, "demo", "managed-demo"), pinned)
    with open(pinned, "ab") as f:
        f.truncate(PINNED_SIZE)
    os.chmod(pinned, 0o755)
    return pinned


def build_helper(pinned):
    run(["cmake", "--preset", "native", "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
         "-DHELPER_MANAGED_PROGRAM=" + pinned], cwd=ROOT)
    run(["cmake", "--build", BUILD, "--target", "helper"], cwd=ROOT)


def start_nginx(workdir, digest, http1_port, h2c_port):
    conf = os.path.join(workdir, "nginx.conf")
    with open(conf, "w") as f:
        f.write("""
worker_processes auto;
pid %(dir)s/nginx.pid;
error_log %(dir)s/error.log;
events { worker_connections 4096; }
http {
    access_log off;
    server_tokens off;
    client_body_temp_path %(dir)s/body;
    proxy_temp_path %(dir)s/proxy;
    fastcgi_temp_path %(dir)s/fastcgi;
    uwsgi_temp_path %(dir)s/uwsgi;
    scgi_temp_path %(dir)s/scgi;
    keepalive_requests 1000000000;
    server {
        listen 127.0.0.1:%(h1)d;
        listen 127.0.0.1:%(h2)d http2;
        location = /ping {
            default_type "text/plain; charset=utf-8";
            return 200 "%(digest)s";
        }
    }
}
""" % {"dir": workdir, "h1": http1_port, "h2": h2c_port, "digest": digest})
    return subprocess.Popen(["nginx", "-c", conf, "-g", "daemon off;"], stderr=subprocess.DEVNULL)


def wrk(port, duration, connections):
    out = run(["wrk", "-t", "2", "-c", str(connections), "-d", "%ds" % duration,
               "http://127.0.0.1:%d/ping" % port])
    rps = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    latency = re.search(r"Latency\s+([\d.]+\w+)", out).group(1)
    return rps, latency


def h2load(port, duration, connections):
    out = run(["h2load", "-t", "2", "-c", str(connections), "-m", "10", "-D", str(duration),
               "http://127.0.0.1:%d/ping" % port])
    rps = float(re.search(r"finished in [\d.]+\w+, ([\d.]+) req/s", out).group(1))
    ok = re.search(r"(\d+) succeeded", out).group(1)
    return rps, ok


def start_latency(port, pinned, runs):
    body = json.dumps({"path": pinned, "arg": "bench"}).encode()
    times = []
    for _ in range(runs):
        began = time.perf_counter()
        with socket.create_connection(("127.0.0.1", port)) as s:
            s.sendall(b"POST /start HTTP/1.1\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
            reply = b""
            while b"\r\n\r\n" not in reply:
                reply += s.recv(4096)
        times.append(time.perf_counter() - began)
        assert reply.startswith(b"HTTP/1.1 200 OK") and b"content-length: 0" in reply, reply
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(b"POST /stop HTTP/1.1\r\nConnection: close\r\n\r\n")
        while s.recv(4096):
            pass
    return statistics.median(times)


def sha256sum_latency(pinned, runs):
    times = []
    for _ in range(runs):
        began = time.perf_counter()
        run(["sha256sum", pinned])
        times.append(time.perf_counter() - began)
    return statistics.median(times)


def row(label, ours, reference, unit, higher_is_better=True):
    ratio = ours / reference if reference else float("nan")
    print("%-34s %14.1f %14.1f %8s   ratio %.2f (%s)" % (
        label, ours, reference, unit, ratio, "higher is better" if higher_is_better else "lower is better"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--duration", type=int, default=10)
    parser.add_argument("--connections", type=int, default=64)
    parser.add_argument("--start-runs", type=int, default=15)
    args = parser.parse_args()

    workdir = tempfile.mkdtemp(prefix="helper-bench-")
    processes = []
    try:
        pinned = make_pinned_program(workdir)
        build_helper(pinned)
        with open(pinned, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()

        helper_port, nginx_h1, nginx_h2 = 47890, free_port(), free_port()
        helper = subprocess.Popen([os.path.join(BUILD, "src", "helper")])
        processes.append(helper)
        nginx = start_nginx(workdir, digest, nginx_h1, nginx_h2)
        processes.append(nginx)
        for port in (helper_port, nginx_h1, nginx_h2):
            wait_for_port(port)

        print("%d cores; %ds per run; %d connections; helper with %d worker threads" % (
            os.cpu_count(), args.duration, args.connections, os.cpu_count()))
        print("%-34s %14s %14s" % ("", "helper", "reference"))
        ours, our_latency = wrk(helper_port, args.duration, args.connections)
        ref, ref_latency = wrk(nginx_h1, args.duration, args.connections)
        row("GET /ping HTTP/1.1 (wrk)", ours, ref, "req/s")
        print("%-34s %14s %14s" % ("  mean latency", our_latency, ref_latency))
        ours, _ = h2load(helper_port, args.duration, args.connections)
        ref, _ = h2load(nginx_h2, args.duration, args.connections)
        row("GET /ping h2c, 10 streams (h2load)", ours, ref, "req/s")

        ours = start_latency(helper_port, pinned, args.start_runs) * 1000
        ref = sha256sum_latency(pinned, args.start_runs) * 1000
        row("POST /start, 64 MiB program", ours, ref, "ms", higher_is_better=False)
        print("(reference: nginx for /ping, `sha256sum` of the same file for /start; medians for /start)")
    finally:
        for p in processes:
            p.send_signal(signal.SIGTERM)
            p.wait()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
