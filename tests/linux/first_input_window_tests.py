#!/usr/bin/env python3
"""Window tests of the first input: keys typed the moment the window has opened and its page
loaded, as a barcode scanner types them at a till that was just started, all reach the page."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_tests  # noqa: E402
from window_tests import WAIT, start_origin, wait_until  # noqa: E402

NOTE_PAGE = ('<!doctype html><title>note</title><textarea id="note" spellcheck="true"'
             ' style="width: 600px; height: 80px"></textarea>')
TYPED = 'recieve teh order 4006381333931 '
WINDOWS = 20


class first_input(window_tests.window_test):
    def test_keys_typed_right_after_the_window_opens_all_arrive(self):
        self.serve({'/': NOTE_PAGE})
        lost = []
        for attempt in range(WINDOWS):
            # Each window the first on a desktop of its own, as at a till that was just started,
            # in a till's language, so that the spell checker takes part as it does there.
            session = self.desktop if attempt == 0 else window_tests.desktop()
            if attempt:
                self.addCleanup(session.close)
            env = dict(session.env, LANG='en_US.UTF-8', LANGUAGE='en_US')
            run = window_tests.shell(session, env=env)
            self.addCleanup(run.stop)
            run.wait_load(start_origin() + '/')
            # No pause between the load, the click that focuses the text area and the keys, which
            # come 2 ms apart, at a scanner's pace.
            run.click('note')
            subprocess.run(['xdotool', 'type', '--delay', '2', TYPED], env=env, check=True,
                           timeout=WAIT)
            try:
                wait_until(lambda: run.eval('document.getElementById("note").value') == TYPED,
                           what='the typed text', timeout=5)
            except AssertionError:
                lost.append((attempt, run.eval('document.getElementById("note").value')))
            self.assertEqual(run.close_window(), 0)
            if attempt:
                session.close()
        self.assertEqual(lost, [], f'windows (of {WINDOWS}) whose page got less than {TYPED!r}')


if __name__ == '__main__':
    sys.exit(window_tests.main(globals()))
