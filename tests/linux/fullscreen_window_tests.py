#!/usr/bin/env python3
"""Window tests of full screen: the till mode (the main window opens full screen, without a
frame), F11 in either mode, the page's own Fullscreen API, and a second launch that brings a
full-screen window back full screen. The till mode is the build setting APP_FULLSCREEN; the test
program takes it from QELTO_TEST_FULLSCREEN=1."""

import os
import subprocess
import sys

import window_tests
import waiting  # noqa: E402 (found through the harness's path)
from window_tests import BOOTSTRAP, start_origin, wait_until

import toolkit  # noqa: E402  (tests/support, on the path through window_tests)

SCREEN = (1600, 1000)  # the harness's Xvfb screen

# A page whose button asks for full screen (the Fullscreen API wants a user's click) and reports
# every change.
FULLSCREEN_PAGE = (
    '<title>Till</title><body style="margin:0">'
    '<button id="full" style="width:300px;height:120px">Full screen</button>'
    '<script>window.changes = [];'
    'document.addEventListener("fullscreenchange", () =>'
    ' changes.push(document.fullscreenElement ? "in" : "out"));'
    'document.getElementById("full").onclick = () =>'
    ' document.documentElement.requestFullscreen();</script>')


# What a page does as it is left: each handler takes a moment, then sends a beacon and keeps an
# item.
LEAVING_SCRIPT = (
    '<script>for (const name of ["pagehide", "unload"]) addEventListener(name, () => {'
    ' const until = performance.now() + 300; while (performance.now() < until);'
    ' navigator.sendBeacon("/left/" + name, name); localStorage.setItem(name, "left"); });'
    '</script>')


class fullscreen(window_tests.window_test):
    def launch_till(self, fullscreen_mode, **options):
        env = dict(self.desktop.env, QELTO_TEST_FULLSCREEN='1' if fullscreen_mode else '0')
        return self.launch(env=env, **options)

    def window_state(self, run):
        """(full screen per the window manager, width, height) of the main window."""
        window = run.window()
        states = self.desktop.run(['xprop', '-id', str(window), '_NET_WM_STATE'])
        geometry = self.desktop.run(['xwininfo', '-id', str(window)])
        size = tuple(int(line.split(':')[1]) for line in geometry.splitlines()
                     if line.strip().startswith(('Width:', 'Height:')))
        return '_NET_WM_STATE_FULLSCREEN' in states, size[0], size[1]

    def wait_fullscreen(self, run, expected):
        def reached():
            state = self.window_state(run)
            if expected:
                return state if state == (True, *SCREEN) else None
            return state if not state[0] and state[1:] == (1280, 820) else None
        return wait_until(reached, what=f'full screen {"on" if expected else "off"}')

    def press(self, run, key):
        subprocess.run(['xdotool', 'windowactivate', '--sync', str(run.window()), 'key',
                        '--clearmodifiers', key], env=self.desktop.env, check=True,
                       timeout=window_tests.WAIT)

    def test_till_mode_opens_full_screen_and_f11_leaves_and_enters(self):
        run = self.launch_till(True)
        run.wait_load(BOOTSTRAP)
        self.wait_fullscreen(run, True)
        wait_until(lambda: run.eval(window_tests.OFFLINE_SHOWN), what='the offline screen')
        self.desktop.screenshot(run.window(), os.path.join(window_tests.ARGS.artifacts,
                                                           'fullscreen-till-mode.png'))
        # F11 is the browser's: a page that takes it does not keep the window in full screen.
        run.eval('addEventListener("keydown", (e) => { if (e.key === "F11") e.preventDefault(); });'
                 ' 0')
        self.press(run, 'F11')
        self.wait_fullscreen(run, False)
        self.press(run, 'F11')
        self.wait_fullscreen(run, True)
        self.assertEqual(run.close_window(), 0)

    def test_f11_in_a_framed_window(self):
        run = self.launch_till(False)
        run.wait_load(BOOTSTRAP)
        self.wait_fullscreen(run, False)
        self.press(run, 'F11')
        self.wait_fullscreen(run, True)
        self.press(run, 'F11')
        self.wait_fullscreen(run, False)

    def test_page_fullscreen_api_in_either_mode(self):
        """An element's full screen fills the screen; when it ends, a framed window gets its
        frame back and a till-mode window stays full screen."""
        self.serve({'/': FULLSCREEN_PAGE})
        for till, after in ((False, False), (True, True)):
            with self.subTest(till_mode=till):
                run = self.launch_till(till)
                run.wait_load(start_origin() + '/')
                self.wait_fullscreen(run, till)
                run.click('full')
                wait_until(lambda: run.eval('changes.join()') == 'in', what='the page in full'
                           ' screen')
                self.wait_fullscreen(run, True)
                run.eval('document.exitFullscreen(); 0')
                wait_until(lambda: run.eval('changes.join()') == 'in,out', what='the page out of'
                           ' full screen')
                self.wait_fullscreen(run, after)
                run.stop()

    def enter_and_leave_full_screen(self, run):
        # A click that comes before the view takes input (GL drawing starts later) is clicked
        # again.
        for _ in range(3):
            run.click('full')
            try:
                waiting.wait_until(lambda: run.eval('changes.join()') == 'in', timeout=3,
                                   interval=0.05, what='the page in full screen')
                break
            except AssertionError:
                continue
        wait_until(lambda: run.eval('changes.join()') == 'in', what='the page in full screen')
        run.eval('document.exitFullscreen(); 0')
        wait_until(lambda: run.eval('changes.join()') == 'in,out', what='the page out of full'
                   ' screen')

    def test_close_after_the_page_was_full_screen(self):
        """With GL and without (a till without a GPU): the process ends normally."""
        self.serve({'/': FULLSCREEN_PAGE})
        for gl in (False, True):
            with self.subTest(gl=gl):
                env = dict(self.desktop.env, QELTO_TEST_FULLSCREEN='0')
                for name in ('GDK_DEBUG', 'GDK_DISABLE'):
                    env.pop(name, None)
                if not gl:
                    env.update(toolkit.without_gl())
                else:
                    # The GL driver, loaded in this run alone, leaves allocations that
                    # LeakSanitizer reports from its unloaded module in sanitizer builds; leaks
                    # go unchecked here, every other error is still reported.
                    env['ASAN_OPTIONS'] = ':'.join(
                        filter(None, [env.get('ASAN_OPTIONS'), 'detect_leaks=0']))
                run = self.launch(env=env)
                run.wait_load(start_origin() + '/')
                self.enter_and_leave_full_screen(run)
                self.assertEqual(run.close_window(), 0, ''.join(run.stderr[-40:]))

    def test_the_page_unload_handlers_write_survives_the_close(self):
        """A beacon sent and a local-storage item set from pagehide and unload, after full
        screen, both arrive."""
        app = self.serve({'/': FULLSCREEN_PAGE + LEAVING_SCRIPT})
        run = self.launch_till(False)
        run.wait_load(start_origin() + '/')
        self.enter_and_leave_full_screen(run)
        self.assertEqual(run.close_window(), 0)
        wait_until(lambda: {'/left/pagehide', '/left/unload'} <= set(app.paths()),
                   what='the beacons')
        run = self.launch_till(False)
        run.wait_load(start_origin() + '/')
        self.assertEqual(run.eval('[localStorage.pagehide, localStorage.unload]'),
                         ['left', 'left'])

    def test_second_launch_brings_a_full_screen_window_back_full_screen(self):
        first = self.launch_till(True)
        first.wait_load(BOOTSTRAP)
        self.wait_fullscreen(first, True)
        first.command('minimize')
        wait_until(lambda: first.state()['minimized'], what='the window to be minimised')
        self.assertEqual(self.launch_till(True).wait_exit(timeout=10), 0)
        wait_until(lambda: not first.state()['minimized'], what='the window to be restored')
        self.wait_fullscreen(first, True)
        active = int(self.desktop.run(['xdotool', 'getactivewindow']).strip() or 0)
        self.assertEqual(active, first.window())
        self.assertEqual(first.close_window(), 0)


if __name__ == '__main__':
    sys.exit(window_tests.main(globals()))
