#!/usr/bin/env python3
"""Window tests of the top-level document's road from a navigation to the page shown: redirects
that carry a fragment, the start address that redirects on the bootstrap page's replacement,
refused targets of a page without frames, and a web process that reports nothing."""

import os
import shutil
import sys
import tempfile
import time

import window_tests
from window_tests import wait_until, start_origin, start_port

REFUSED_ORIGIN = 'http://127.0.0.3:{port}'  # refused by the policy; its server records everything

FRAMED = """<!doctype html><title>Framed</title>
<iframe id="other" src="http://127.0.0.2:{port}/frame" width="200" height="50"></iframe>
<a id="refused" href="{refused}/link">refused link</a>
"""

PLAIN = """<!doctype html><title>Plain</title>
<a id="refused" href="{refused}/plain-link">refused link</a>
<a id="redirect" href="/redirect">own page that redirects to a refused host</a>
"""


class redirects(window_tests.window_test):
    def setUp(self):
        super().setUp()
        self.refused = REFUSED_ORIGIN.format(port=start_port())
        self.refused_app = self.serve({}, host='127.0.0.3')
        self.frame_app = self.serve({}, host='127.0.0.2')

    def test_a_redirect_of_an_address_with_a_fragment_is_followed_in_a_page_with_frames(self):
        framed = FRAMED.format(port=start_port(), refused=self.refused)
        app = self.serve({'/': framed, '/framed': framed})
        run = self.launch()
        run.wait_load(start_origin() + '/')
        since = run.mark()
        run.eval('location.href = "/framed"; 0')
        run.wait_load(start_origin() + '/framed', since)
        wait_until(lambda: '/frame' in self.frame_app.paths(), what='the frame')
        # From now on the start address redirects: /#x → 302 → /y, the fragment carried along.
        app.pages['/'] = ('redirect', '/y')
        since = run.mark()
        run.eval('location.href = "/#x"; 0')
        run.wait_load(start_origin() + '/y#x', since)
        self.assertEqual(run.eval('document.title'), '/y')
        # A reload of the address with its fragment, and of one after a fragment navigation.
        for script, shown in (('location.reload()', '/y#x'),
                              ('location.hash = "z"; location.reload()', '/y#z')):
            since = run.mark()
            run.eval(script + '; 0')
            run.wait_load(start_origin() + shown, since)
        self.assertEqual(app.paths().count('/y'), 3)
        # A redirect whose Location names a fragment of its own shows that one.
        app.pages['/moved'] = ('redirect', '/y#w')
        since = run.mark()
        run.eval('location.href = "/moved#x"; 0')
        run.wait_load(start_origin() + '/y#w', since)
        # The same with a redirect to a refused host: cancelled before it is sent, handed off
        # with the fragment it carries.
        app.pages['/away'] = ('redirect', self.refused + '/redirected')
        run.eval('window.__marker = "kept"; 0')
        run.eval('location.href = "/away#x"; 0')
        wait_until(lambda: self.desktop.handed(), what='the hand-off')
        time.sleep(0.5)
        self.assertEqual(self.desktop.handed(), [self.refused + '/redirected#x'])
        self.assertEqual(run.location(), start_origin() + '/y#w')
        self.assertEqual(run.eval('window.__marker'), 'kept')
        self.assertEqual(self.refused_app.requests, [])
        self.assertEqual(app.paths().count('/away'), 1)

    def test_a_start_address_that_redirects_twice_opens_on_the_bootstrap_pages_replacement(self):
        app = self.serve({'/': ('redirect', '/login'), '/login': ('redirect', '/app'),
                          '/app': '<!doctype html><title>App</title><p>signed in</p>'})
        run = self.launch()
        run.wait_load(window_tests.BOOTSTRAP)
        run.wait_load(start_origin() + '/app')
        self.assertEqual(run.eval('document.body.innerText'), 'signed in')
        self.assertEqual(app.paths()[-3:], ['/', '/login', '/app'])
        self.assertEqual(self.desktop.handed(), [])

    def test_refused_targets_of_a_page_without_frames_never_reach_their_host(self):
        app = self.serve({'/': PLAIN.format(refused=self.refused),
                          '/redirect': ('redirect', self.refused + '/redirected')})
        run = self.launch()
        run.wait_load(start_origin() + '/')
        self.assertEqual(run.eval('window.length'), 0)
        cases = [
            ('a script', lambda: run.eval(f'location.href = "{self.refused}/script"; 0'),
             self.refused + '/script'),
            ('an own page that redirects', lambda: run.click('redirect'),
             self.refused + '/redirected'),
            ('a link in place', lambda: run.click('refused'), self.refused + '/plain-link'),
        ]
        for name, action, handed in cases:
            with self.subTest(name):
                before = len(self.desktop.handed())
                run.eval('window.__marker = "kept"; 0')
                action()
                wait_until(lambda: len(self.desktop.handed()) > before, what=f'hand-off of {name}')
                time.sleep(0.5)
                self.assertEqual(self.desktop.handed()[before:], [handed])
                self.assertEqual(run.location(), start_origin() + '/')
                self.assertEqual(run.eval('window.__marker'), 'kept')
                self.assertEqual(self.refused_app.requests, [])
        self.assertEqual(app.paths().count('/redirect'), 1)


class fail_closed(window_tests.window_test):
    def copy_of_the_program(self, extension):
        """The shell under test in a folder of its own, with `extension` as its web-process
        extension."""
        folder = tempfile.mkdtemp(prefix='qelto-extension-')
        self.addCleanup(shutil.rmtree, folder, True)
        program = os.path.join(folder, os.path.basename(window_tests.ARGS.app))
        shutil.copy2(window_tests.ARGS.app, program)
        if not window_tests.ARGS.linked_window_module:
            shutil.copy2(os.path.join(os.path.dirname(window_tests.ARGS.app),
                                      'libqelto_window_gtk.so'), folder)
        os.makedirs(os.path.join(folder, 'web-extensions'))
        shutil.copy2(extension, os.path.join(folder, 'web-extensions', 'libqelto_web_extension.so'))
        return program

    def test_a_web_process_that_reports_nothing_shows_no_page(self):
        """With an extension that loads but reports no request, no top-level document is shown,
        not even the bootstrap page; the same copy with the real extension shows it."""
        real = os.path.join(os.path.dirname(window_tests.ARGS.app), 'web-extensions',
                            'libqelto_web_extension.so')
        run = self.launch(program=self.copy_of_the_program(real))
        run.wait_load(window_tests.BOOTSTRAP)
        self.assertEqual(run.close_window(), 0)

        app = self.serve({})
        run = self.launch(program=self.copy_of_the_program(
            os.environ['QELTO_SILENT_WEB_EXTENSION']))
        run.window()
        # The page would be shown within a second or two; it never is.
        with self.assertRaises(AssertionError):
            run.wait_line('load .+', timeout=5)
        self.assertEqual(run.eval('document.body ? document.body.innerText : ""'), '')
        # The one request there is the shell's own check of the start address, made as the
        # window opens; the web view sent none.
        self.assertEqual([(path, headers.get('Accept')) for path, headers in app.requests],
                         [('/', '*/*')])
        self.assertEqual(self.desktop.handed(), [])
        self.desktop.screenshot(run.window(),
                                os.path.join(window_tests.ARGS.artifacts, 'fail-closed.png'))


if __name__ == '__main__':
    sys.exit(window_tests.main(globals()))
