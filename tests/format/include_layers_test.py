#!/usr/bin/env python3
"""The include check itself: it refuses every include that points up the layers and every
circle, and lets the includes that point down pass. Each case is a small git tree of its own."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_include_layers.py')


def check(includes):
    """The check's exit status on a tree where each (file, included file) pair is one include."""
    with tempfile.TemporaryDirectory(prefix='qelto-layers-') as root:
        files = {}
        for source, included in includes:
            files.setdefault(source, []).append(included)
            files.setdefault(included, [])
        for path, targets in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as source:
                source.write(''.join(f'#include "{target}"\n' for target in targets))
        subprocess.run(['git', 'init', '-q', root], check=True)
        subprocess.run(['git', '-C', root, 'add', '.'], check=True)
        return subprocess.run([sys.executable, CHECK, root], capture_output=True).returncode


class include_layers(unittest.TestCase):
    def test_includes_that_point_up_are_refused(self):
        for source, included in [
                ('src/platform/linux/a.cpp', 'src/shell/b.hpp'),
                ('src/platform/windows/a.cpp', 'src/main.cpp'),
                ('src/json/a.cpp', 'src/platform/b.hpp'),
                ('src/webview/a.hpp', 'src/platform/linux/b.hpp'),
                ('src/policy/a.cpp', 'src/shell/b.hpp'),
                ('src/platform/a.hpp', 'src/platform/linux/b.hpp'),
                ('src/shell/a.cpp', 'src/main.cpp')]:
            with self.subTest(f'{source} -> {included}'):
                self.assertEqual(check([(source, included)]), 1)

    def test_includes_that_point_down_pass(self):
        self.assertEqual(check([
            ('src/main.cpp', 'src/shell/a.hpp'),
            ('src/shell/a.cpp', 'src/platform/b.hpp'),
            ('src/platform/linux/c.cpp', 'src/platform/b.hpp'),
            ('src/platform/linux/c.cpp', 'src/webview/d.hpp'),
            ('src/platform/b.hpp', 'src/webview/d.hpp'),
            ('src/policy/e.cpp', 'src/url/f.hpp'),
            ('src/newarea/g.cpp', 'src/shell/a.hpp')]), 0)

    def test_a_circle_of_areas_is_refused(self):
        self.assertEqual(check([('src/url/a.cpp', 'src/text/b.hpp'),
                                ('src/text/b.cpp', 'src/url/c.hpp')]), 1)


if __name__ == '__main__':
    unittest.main()
