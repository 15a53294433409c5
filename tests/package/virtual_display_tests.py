#!/usr/bin/env python3
"""Tests of the virtual X server that the package tests start."""

import os
import socket
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import virtual_display  # noqa: E402
import waiting  # noqa: E402


def output(command, env):
    return subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout


def desktops(env):
    """How many desktops the window manager has set up; 0 before it has."""
    listed = subprocess.run(['xdotool', 'get_num_desktops'], capture_output=True, text=True,
                            env=env)
    return int(listed.stdout) if listed.returncode == 0 and listed.stdout.strip().isdigit() else 0


class server(unittest.TestCase):
    def test_a_client_still_connecting_outlasts_the_last_other_client_leaving(self):
        xvfb, display = virtual_display.start_xvfb()
        self.addCleanup(xvfb.wait)
        self.addCleanup(xvfb.kill)
        self.assertTrue(display, 'Xvfb did not start')
        # A window manager still starting: connected, its set-up request not yet sent. The same
        # socket as the clients below, so the server takes this connection before theirs.
        starting = socket.socket(socket.AF_UNIX)
        self.addCleanup(starting.close)
        starting.connect('\0/tmp/.X11-unix/X' + display)
        # Polls for the window manager come and go meanwhile, each the only other client.
        for _ in range(2):
            output(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'],
                   dict(os.environ, DISPLAY=':' + display))
        try:
            # Set-up: byte order, protocol 11.0, no authorisation; the first byte of the answer
            # is 1 when the connection is accepted.
            starting.sendall(struct.pack('<cxHHHHxx', b'l', 11, 0, 0, 0))
            answer = starting.recv(1)
        except (BrokenPipeError, ConnectionResetError):
            answer = b''
        self.assertEqual(answer, b'\x01', 'the server closed a connection during its set-up')

    def test_the_first_key_leaves_the_window_managers_bindings_in_place(self):
        xvfb, display = virtual_display.start_xvfb()
        self.addCleanup(xvfb.wait)
        self.addCleanup(xvfb.kill)
        self.assertTrue(display, 'Xvfb did not start')
        env = dict(os.environ, DISPLAY=':' + display)
        log = tempfile.NamedTemporaryFile('w+', prefix='qelto-openbox-', suffix='.log')
        self.addCleanup(log.close)
        openbox = subprocess.Popen(['openbox', '--sm-disable', '--debug'], env=env, stdout=log,
                                   stderr=log)
        self.addCleanup(openbox.wait)
        self.addCleanup(openbox.kill)
        waiting.wait_until(lambda: '_NET_SUPPORTING_WM_CHECK(WINDOW)' in output(
            ['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], env), 'the window manager')
        # It names itself before it has set up its desktops, and ignores a change of desktop
        # until then.
        waiting.wait_until(lambda: desktops(env) >= 2, 'the window manager\'s desktops')
        output(['xdotool', 'key', 'shift'], env)
        # openbox answers a change of desktop after the events that came before it: by then it
        # has heard of any change of the keyboard map that the key made.
        for desktop in ('1', '0'):
            output(['xdotool', 'set_desktop', desktop], env)
            waiting.wait_until(lambda: output(['xdotool', 'get_desktop'], env).strip() == desktop,
                               f'desktop {desktop}')
        log.seek(0)
        self.assertNotIn('Keyboard map changed', log.read())


if __name__ == '__main__':
    unittest.main(verbosity=2)
