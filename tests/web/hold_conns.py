#!/usr/bin/env python3
"""Holds many connections open against the server (loopback hosts only).

Each connection sends an unfinished request line and keeps quiet, so the
server's workers stay busy with it. Reports how many were answered at once
(by the 503 page) and how many were held, holds them for --hold seconds,
then closes them all.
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
    parser.add_argument("-n", type=int, default=200, help="connections (at most 1000)")
    parser.add_argument("--hold", type=float, default=5.0)
    args = parser.parse_args()
    count = min(args.n, 1000)

    address = loopback_address(args.host)
    conns = []
    for _ in range(count):
        conn = socket.create_connection((address, args.port), timeout=5)
        conn.sendall(b"GET / HTTP/1.0\r\n")
        conns.append(conn)
        time.sleep(0.002)

    refused, held = 0, 0
    for conn in conns:
        conn.settimeout(0.5)
        try:
            data = conn.recv(65536)
        except socket.timeout:
            held += 1
            continue
        except ConnectionResetError:
            data = b""
        if b"503" in data.split(b"\r\n", 1)[0]:
            refused += 1
    print(f"{count} connections: {held} held, {refused} answered 503 at once")
    sys.stdout.flush()
    time.sleep(args.hold)
    for conn in conns:
        conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
