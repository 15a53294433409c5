#!/usr/bin/env python3
"""Window tests of the ends that come from outside the window: SIGTERM, SIGINT, SIGHUP and the
session manager's end of the session each take the close button's careful close. A local-storage
write is held in the engine's network process (stopped for a while, as on a loaded machine) when
the end comes; it must be on disk when the shell has exited, with status 0."""

import os
import queue
import signal
import subprocess
import sys
import threading
import time

import window_tests
from window_tests import WAIT, start_origin, wait_until

borrowed = window_tests.profile.__dict__


class ends(window_tests.window_test):
    network_process = borrowed['network_process']
    resume = borrowed['resume']
    stored_item = borrowed['stored_item']
    resume_later = borrowed['resume_later']
    stop_with_write_pending = borrowed['stop_with_write_pending']

    def held_write(self, run, key):
        run.wait_load(start_origin() + '/')
        network = self.network_process(run)
        value = self.stop_with_write_pending(run, network, key)
        # Within the window's wait for the page's writes.
        self.resume_later(network, 1.0)
        return value

    def test_sigterm_sigint_and_sighup_take_the_careful_close(self):
        self.serve()
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal.Signals(number).name):
                run = self.launch()
                value = self.held_write(run, 'drawer')
                started = time.monotonic()
                run.process.send_signal(number)
                self.assertEqual(run.wait_exit(), 0)
                self.assertLess(time.monotonic() - started, 2 + 3 + 2)
                self.assertEqual(self.stored_item('drawer'), value)

    def test_a_second_signal_while_closing_changes_nothing(self):
        self.serve()
        run = self.launch()
        value = self.held_write(run, 'drawer')
        run.process.send_signal(signal.SIGTERM)
        time.sleep(0.2)
        run.process.send_signal(signal.SIGTERM)
        run.process.send_signal(signal.SIGINT)
        self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(self.stored_item('drawer'), value)

    def start_session_manager(self):
        peer = subprocess.Popen([os.path.join(os.path.dirname(window_tests.ARGS.app),
                                              'session_manager_peer')],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                bufsize=1, env=self.desktop.env)
        self.addCleanup(peer.wait)
        self.addCleanup(peer.kill)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(line.strip()) for line in peer.stdout],
                         daemon=True).start()
        self.assertEqual(lines.get(timeout=WAIT), 'ready')
        return peer, lines

    def test_the_session_end_takes_the_careful_close_and_is_answered_after_it(self):
        self.serve()
        peer, lines = self.start_session_manager()
        run = self.launch()
        self.assertEqual(lines.get(timeout=WAIT), 'registered com.ostrelpos.desktop')
        value = self.held_write(run, 'drawer')
        peer.stdin.write('end\n')
        self.assertEqual(lines.get(timeout=WAIT), 'query-response true')
        # The end is answered once the profile is written, before the shell exits.
        self.assertEqual(lines.get(timeout=WAIT), 'end-response true')
        self.assertEqual(self.stored_item('drawer'), value)
        self.assertEqual(run.wait_exit(), 0)

    def test_a_close_of_its_own_unregisters_from_the_session_manager(self):
        self.serve()
        _, lines = self.start_session_manager()
        run = self.launch()
        self.assertEqual(lines.get(timeout=WAIT), 'registered com.ostrelpos.desktop')
        run.wait_load(start_origin() + '/')
        self.assertEqual(run.close_window(), 0)
        self.assertEqual(lines.get(timeout=WAIT), 'unregistered')


if __name__ == '__main__':
    sys.exit(window_tests.main(globals()))
