#!/usr/bin/env python3
"""Window tests of the start: the connection to the start address that opens as the window starts.

Run like window_tests.py (same arguments); the groups are the classes below.
"""

import socket
import sys
import threading
import time

import window_tests
from window_tests import start_origin, start_port

PAGE = b'<!doctype html><title>Hosted</title><p>hosted home</p>'


class timed_server:
    """An HTTP/1.1 server on the start address's port that keeps connections open and records,
    for each connection, when it was accepted and when each request on it arrived."""

    def __init__(self):
        self.socket = socket.create_server(('127.0.0.1', start_port()))
        self.lock = threading.Lock()
        self.accepted = []  # monotonic times, one per connection
        self.requests = []  # (monotonic time, connection number, request line)
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            with self.lock:
                self.accepted.append(time.monotonic())
                number = len(self.accepted)
            threading.Thread(target=self.serve, args=(connection, number), daemon=True).start()

    def serve(self, connection, number):
        pending = b''
        with connection:
            while True:
                while b'\r\n\r\n' not in pending:
                    try:
                        chunk = connection.recv(65536)
                    except OSError:
                        return
                    if not chunk:
                        return
                    pending += chunk
                head, pending = pending.split(b'\r\n\r\n', 1)
                with self.lock:
                    self.requests.append((time.monotonic(), number,
                                          head.split(b'\r\n', 1)[0].decode('latin-1')))
                connection.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n'
                                   b'Content-Length: %d\r\n\r\n' % len(PAGE) + PAGE)

    def stop(self):
        self.socket.close()


class early_connection(window_tests.window_test):
    def test_the_engines_connection_opens_early_and_carries_only_the_navigation(self):
        server = timed_server()
        self.addCleanup(server.stop)
        run = self.launch()
        run.wait_load(start_origin() + '/')
        time.sleep(0.5)  # anything more the start would send
        with server.lock:
            accepted, requests = list(server.accepted), list(server.requests)
        # The shell's check of the start address and the navigation, and nothing else: the early
        # connection sends no request and loads no page of its own.
        self.assertEqual([line for _, _, line in requests], ['GET / HTTP/1.1'] * 2)
        # The shell's check takes one of the engine's early connections (and ends it once
        # answered); the navigation comes on the other, open and idle well before it: the
        # navigation needed the web process, the bootstrap page and the check's answer first. A
        # connection opened for the navigation would carry it within a few milliseconds.
        (_, check_connection, _), (navigation_time, navigation_connection, _) = requests
        self.assertNotEqual(check_connection, navigation_connection)
        self.assertGreater(navigation_time - accepted[navigation_connection - 1], 0.05)


if __name__ == '__main__':
    sys.exit(window_tests.main(globals()))
