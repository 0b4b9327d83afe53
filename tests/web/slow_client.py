#!/usr/bin/env python3
"""A slow HTTP client for the server's deadlines (loopback hosts only).

--send-nothing   connect and wait: reports when the server closes.
(default)        send a request one byte every --interval seconds and
                 report the answer's status line and when it came.
"""
import argparse
import socket
import sys
import time

from _loopback import loopback_address


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--send-nothing", action="store_true")
    parser.add_argument("--interval", type=float, default=1.0)
    parser.add_argument("--request", default="GET / HTTP/1.0\r\nHost: slow\r\n\r\n")
    parser.add_argument("--limit", type=float, default=300.0, help="give up after this many seconds")
    args = parser.parse_args()

    address = loopback_address(args.host)
    started = time.monotonic()
    with socket.create_connection((address, args.port), timeout=args.limit) as conn:
        received = b""
        if not args.send_nothing:
            conn.settimeout(args.interval)
            for byte in args.request.encode():
                try:
                    conn.sendall(bytes([byte]))
                except OSError:
                    break
                try:
                    chunk = conn.recv(65536)
                    if not chunk:
                        break
                    received += chunk
                    break
                except socket.timeout:
                    pass
        conn.settimeout(max(0.1, args.limit - (time.monotonic() - started)))
        try:
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                received += chunk
        except (socket.timeout, ConnectionResetError):
            pass
    elapsed = time.monotonic() - started
    status = received.split(b"\r\n", 1)[0].decode("latin-1") if received else "(no answer)"
    print(f"closed after {elapsed:.2f} s: {status}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
