#!/usr/bin/env python3
"""Tests of the helpers that the package tests use to find the programs running in a prefix."""

import argparse
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import wine_prefix  # noqa: E402

ARGS = None


class helpers(unittest.TestCase):
    def test_running_matches_the_prefix_and_the_command_line(self):
        prefix = os.path.join(ARGS.work, 'some-prefix')
        process = subprocess.Popen(['sleep', '30'], env=dict(os.environ, WINEPREFIX=prefix))
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        cases = [
            (prefix, 'sleep 30', [process.pid]),
            (prefix, 'sleep 31', []),
            (prefix + '-other', 'sleep 30', []),
            (os.path.dirname(prefix), 'sleep 30', []),
        ]
        for where, marker, expected in cases:
            with self.subTest(where=where, marker=marker):
                self.assertEqual(wine_prefix.running(where, marker), expected)
        process.kill()
        process.wait()
        self.assertEqual(wine_prefix.running(prefix, 'sleep 30'), [])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--work', required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.work, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == '__main__':
    main()
