#!/usr/bin/env python3
"""Window tests of failures that must not pass in silence: a data folder that cannot be written
is reported at start (standard error, and a bar in the window) and the app still runs; a download
that cannot be saved says why (standard error and a notification) and stops at once. The
immutable flag makes the folders unwritable even for root."""

import os
import shutil
import subprocess
import sys
import time

import window_tests
from window_tests import start_origin, wait_until


def set_immutable(path, immutable):
    return subprocess.run(['chattr', '+i' if immutable else '-i', path],
                          capture_output=True).returncode == 0


class loud_failures(window_tests.window_test):
    def immutable_folder(self, path):
        os.makedirs(path, exist_ok=True)
        if not set_immutable(path, True):
            self.skipTest('the immutable flag cannot be set here')
        self.addCleanup(set_immutable, path, False)

    def test_a_data_folder_that_cannot_be_written_is_reported_and_the_app_runs(self):
        profile = os.path.join(self.desktop.env['XDG_DATA_HOME'], 'com.ostrelpos.desktop')
        self.immutable_folder(profile)
        self.serve()
        run = self.launch()
        run.wait_load(start_origin() + '/')
        window_tests.wait_until(lambda: [line for line in run.stderr if 'cannot be written' in line],
                                what='the report')
        [report] = [line for line in run.stderr if 'cannot be written' in line]
        self.assertEqual(report, f'the data folder {profile} cannot be written (unable to create '
                                 'a file in it: Operation not permitted): sign-in and stored data '
                                 'will not last')
        # The bar sits above the web view, which keeps the rest of the window's inner size.
        state = run.state()
        self.assertEqual(state['width'], 1280)
        self.assertLess(state['height'], 820 - 30)
        time.sleep(0.5)
        self.desktop.screenshot(run.window(),
                                os.path.join(window_tests.ARGS.artifacts, 'unwritable-data-folder.png'))
        self.assertEqual(run.location(), start_origin() + '/')
        self.assertEqual(run.close_window(), 0)

    def test_a_writable_data_folder_shows_no_bar(self):
        self.serve()
        run = self.launch()
        run.wait_load(start_origin() + '/')
        self.assertEqual(run.state()['height'], 820)
        self.assertFalse([line for line in run.stderr if 'cannot be written' in line])
        self.assertEqual(run.close_window(), 0)

    def test_a_download_that_cannot_be_saved_says_why_and_stops_at_once(self):
        app = self.serve({'/': '<title>Home</title>',
                          '/export': ('attachment', 'report.csv', 'sales')})
        not_a_folder = os.path.join(self.desktop.root, 'not-a-folder')
        with open(not_a_folder, 'w'):
            pass
        locked = os.path.join(self.desktop.root, 'locked')
        self.immutable_folder(locked)
        cases = [
            ('a folder that cannot be made', os.path.join(not_a_folder, 'Downloads'),
             f'unable to create the folder {not_a_folder}/Downloads: Not a directory'),
            ('a folder that cannot be written', locked,
             f'unable to save in {locked}: Operation not permitted'),
        ]
        for name, folder, reason in cases:
            with self.subTest(name):
                with open(os.path.join(self.desktop.env['XDG_CONFIG_HOME'], 'user-dirs.dirs'),
                          'w') as dirs:
                    dirs.write(f'XDG_DOWNLOAD_DIR="{folder}"\n')
                notified = self.watch_notifications()
                run = self.launch()
                run.wait_load(start_origin() + '/')
                started = time.monotonic()
                run.eval(f'location.href = "{start_origin()}/export"; 0')
                expected = f'report.csv could not be saved: {reason}'
                wait_until(lambda: f'download failed: {expected}' in run.stderr,
                           what='the report on standard error')
                self.assertLess(time.monotonic() - started, 5)
                wait_until(lambda: any(expected in line for line in notified),
                           what='the notification')
                self.assertTrue(any('"Download failed"' in line for line in notified))
                self.assertEqual(len([line for line in run.stderr if 'download failed' in line]),
                                 1, run.stderr)
                self.assertEqual(run.location(), start_origin() + '/')
                self.assertEqual(os.listdir(locked), [])
                self.assertEqual(run.close_window(), 0)
        self.assertEqual(app.paths().count('/export'), 2)

    def test_a_download_that_fills_the_disk_says_why(self):
        """The download folder is a 64 KiB file system of its own (a private mount namespace):
        the engine's write fails part way through."""
        if os.geteuid() != 0 or shutil.which('unshare') is None:
            self.skipTest('needs root and unshare for a mount namespace of its own')
        big = 'x' * (512 * 1024)
        self.serve({'/': '<title>Home</title>', '/export': ('attachment', 'big.csv', big)})
        folder = os.path.join(self.desktop.root, 'small-disk')
        os.makedirs(folder)
        with open(os.path.join(self.desktop.env['XDG_CONFIG_HOME'], 'user-dirs.dirs'),
                  'w') as dirs:
            dirs.write(f'XDG_DOWNLOAD_DIR="{folder}"\n')
        # What the folder holds once the shell has ended, listed inside the namespace.
        left = os.path.join(self.desktop.root, 'left.txt')
        wrapper = os.path.join(self.desktop.root, 'in-namespace.sh')
        with open(wrapper, 'w') as script:
            script.write('#!/bin/sh\nexec unshare -m sh -c \'mount -t tmpfs -o size=64k tmpfs '
                         f'"{folder}" && "$0" "$@"; status=$?; ls -A "{folder}" > "{left}"; '
                         'exit $status\' '
                         f'"{window_tests.ARGS.app}" "$@"\n')
        os.chmod(wrapper, 0o755)
        notified = self.watch_notifications()
        run = self.launch(program=wrapper)
        run.wait_load(start_origin() + '/')
        run.eval(f'location.href = "{start_origin()}/export"; 0')
        wait_until(lambda: [line for line in run.stderr if 'download failed' in line],
                   what='the report on standard error')
        [report] = [line for line in run.stderr if 'download failed' in line]
        self.assertTrue(report.startswith('download failed: big.csv could not be saved: '), report)
        self.assertIn('No space left on device', report)
        wait_until(lambda: any('big.csv could not be saved' in line for line in notified),
                   what='the notification')
        self.assertEqual(run.close_window(), 0)
        with open(left) as listing:
            self.assertEqual(listing.read(), '')  # nothing half written under the file's name


if __name__ == '__main__':
    sys.exit(window_tests.main(globals()))
