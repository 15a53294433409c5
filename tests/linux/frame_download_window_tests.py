#!/usr/bin/env python3
"""Window tests of downloads that frames start: a frame of another origin may not save a file
unless the user clicked in it; the top-level document, a frame of its own origin, and a frame
after a click may. Pages start their downloads from timers (no user action); the test never
evaluates a script in them on the way, since WebKit counts a script it is given as the user's."""

import os
import subprocess
import sys
import time

import window_tests
from window_tests import WAIT, start_origin, start_port, wait_until


def other_origin():
    return f'http://127.0.0.2:{start_port()}'


def by_timer(name):
    return (f'<!doctype html><title>{name}</title>'
            f'<script>setTimeout(() => {{ location.href = "/{name}"; }}, 200);</script>')


# The same through a link with the download attribute, clicked by the frame's own script.
def by_download_link(name):
    return (f'<!doctype html><title>{name}</title><a id="link" download href="/{name}">x</a>'
            '<script>setTimeout(() => { document.getElementById("link").click();'
            ' fetch("/link-clicked"); }, 200);'
            '</script>')


# A frame that moves the top-level document by itself: to a file of the top-level document's
# origin, to a page of it, and to an outside address, then tells the test it is done.
def moving_top(targets):
    steps = ''.join(f'setTimeout(() => {{ top.location = "{target}"; }}, {200 + 300 * index});'
                    for index, target in enumerate(targets))
    return (f'<!doctype html><title>mover</title><script>{steps}'
            f'setTimeout(() => fetch("/moves-done"), {200 + 300 * len(targets)});</script>')


# The same on the user's click anywhere in the frame.
def moving_top_on_click(target):
    return ('<!doctype html><title>mover</title><style>body { margin: 0 }'
            ' button { width: 100vw; height: 100vh }</style><button>go</button><script>'
            f'document.querySelector("button").onclick = () => {{ top.location = "{target}"; }};'
            '</script>')


def frame_of(address):
    return f'<!doctype html><title>embedding</title><iframe src="{address}"></iframe>'


CLICK_FRAME = """<!doctype html><title>Frame</title><style>body { margin: 0 }
a { display: block; width: 100vw; height: 100vh }</style><a href="/via-redirect">export</a>"""


def home(frame):
    return ('<!doctype html><title>Home</title><style>body { margin: 0 }</style>'
            f'<iframe id="frame" src="{frame}" style="border: 0; width: 300px; height: 200px">'
            '</iframe>')


NAMES = ('other.csv', 'other-link.csv', 'own.csv', 'top.csv', 'by-click.csv', 'moved.csv',
         'nested.csv', 'clicked-top.csv')


class frame_downloads(window_tests.window_test):
    def setUp(self):
        super().setUp()
        files = {f'/{name}': ('attachment', name, name)
                 for name in NAMES}
        start = start_origin()
        self.other = self.serve(dict(files, **{'/timer': by_timer('other.csv'),
                                               '/link': by_download_link('other-link.csv'),
                                               '/click': CLICK_FRAME,
                                               '/via-redirect': ('redirect', '/by-click.csv'),
                                               '/mover': moving_top([
                                                   start + '/moved.csv', start + '/moved-page',
                                                   window_tests.OUTSIDE + '/moved']),
                                               '/embeds-own': frame_of(start + '/nested'),
                                               '/click-file': moving_top_on_click(
                                                   start + '/clicked-top.csv'),
                                               '/click-page': moving_top_on_click(
                                                   start + '/clicked-page')}),
                                host='127.0.0.2')
        self.app = self.serve(dict(files, **{
            '/': '<title>Home</title>',
            '/other-frame': home(other_origin() + '/timer'),
            '/other-link-frame': home(other_origin() + '/link'),
            '/own-frame': home('/own-timer'),
            '/own-timer': by_timer('own.csv'),
            '/top': by_timer('top.csv'),
            '/click-frame': home(other_origin() + '/click'),
            '/mover-frame': home(other_origin() + '/mover'),
            '/nested-frame': home(other_origin() + '/embeds-own'),
            '/nested': by_timer('nested.csv'),
            '/click-file-frame': home(other_origin() + '/click-file'),
            '/click-page-frame': home(other_origin() + '/click-page')}))
        self.folder = os.path.join(self.desktop.env['HOME'], 'Downloads')
        self.run_ = self.launch()
        self.run_.wait_load(start_origin() + '/')

    def saved(self):
        return sorted(os.listdir(self.folder)) if os.path.isdir(self.folder) else []

    def finished(self, name):
        """The file is saved whole (each one holds its own name) and the engine is done with it."""
        try:
            with open(os.path.join(self.folder, name)) as file:
                whole = file.read() == name
        except OSError:
            return False
        return whole and not [entry for entry in self.saved() if entry not in NAMES]

    def visit(self, path):
        since = self.run_.mark()
        self.run_.eval(f'location.href = "{start_origin()}{path}"; 0')
        self.run_.wait_load(start_origin() + path, since)

    def test_a_frame_of_another_origin_may_not_download_without_a_click(self):
        self.visit('/other-frame')
        wait_until(lambda: '/other.csv' in self.other.paths(), what="the frame's download")
        self.visit('/other-link-frame')
        # A refused download of this kind may be cancelled before its request is sent.
        wait_until(lambda: '/link-clicked' in self.other.paths(), what="the frame's link")
        # The top-level document's own download, started later, lands: the refused one did not.
        self.visit('/top')
        wait_until(lambda: self.finished('top.csv'), what='the top-level download')
        time.sleep(0.5)
        self.assertEqual(self.saved(), ['top.csv'])
        self.assertEqual(self.run_.location(), start_origin() + '/top')

    def test_frames_of_the_own_origin_and_frames_after_a_click_may_download(self):
        self.visit('/own-frame')
        wait_until(lambda: self.finished('own.csv'), what="the own frame's download")
        self.visit('/click-frame')
        wait_until(lambda: '/click' in self.other.paths(), what='the frame')
        time.sleep(0.5)
        # A real click on the frame's link, which leads to the file through a redirect.
        window = self.run_.window()
        subprocess.run(['xdotool', 'mousemove', '--window', str(window), '150', '100',
                        'click', '1'], env=self.desktop.env, check=True, timeout=WAIT)
        wait_until(lambda: self.finished('by-click.csv'), what='the download after a click')
        self.assertEqual(self.saved(), ['by-click.csv', 'own.csv'])

    def click_the_frame(self):
        subprocess.run(['xdotool', 'mousemove', '--window', str(self.run_.window()), '150',
                        '100', 'click', '1'], env=self.desktop.env, check=True, timeout=WAIT)

    def test_a_frame_of_another_origin_may_not_move_the_top_document_by_itself(self):
        """Neither to a file, nor to a page, nor to an outside address (nothing handed off); and a
        page of the top-level document's origin below such a frame may not download either. (The
        requests may be sent; their responses are neither shown nor saved.)"""
        self.visit('/mover-frame')
        wait_until(lambda: '/moves-done' in self.other.paths(), what='the frame\'s moves')
        self.visit('/nested-frame')
        wait_until(lambda: '/nested.csv' in self.app.paths(), what='the nested download')
        time.sleep(0.5)
        self.assertEqual(self.saved(), [])
        self.assertEqual(self.run_.location(), start_origin() + '/nested-frame')
        self.assertEqual(self.desktop.handed(), [])

    def test_a_frame_of_another_origin_moves_the_top_document_after_a_click(self):
        self.visit('/click-file-frame')
        wait_until(lambda: '/click-file' in self.other.paths(), what='the frame')
        time.sleep(0.5)
        self.click_the_frame()
        wait_until(lambda: self.finished('clicked-top.csv'), what='the download after a click')
        self.visit('/click-page-frame')
        wait_until(lambda: '/click-page' in self.other.paths(), what='the frame')
        time.sleep(0.5)
        since = self.run_.mark()
        self.click_the_frame()
        self.run_.wait_load(start_origin() + '/clicked-page', since)


if __name__ == '__main__':
    sys.exit(window_tests.main(globals()))
