#!/usr/bin/env python3
"""Window tests of the Linux shell: the real program in a real WebKitGTK web view.

Each group gets its own desktop: Xvfb with a window manager (openbox), a private D-Bus session,
private XDG folders and a recording default handler for http, https, mailto and tel. The hosted
application is a local HTTP server on the start address's loopback port. The shell under test is
qelto_window_app: the product's start-up with the test probe (tests/linux/test_probe.hpp)
reporting loads on standard output and answering scripts sent on standard input.
"""

import argparse
import contextlib
import functools
import glob
import http.server
import json
import os
import queue
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import toolkit  # noqa: E402
import waiting  # noqa: E402

ARGS = None
WAIT = 20.0  # seconds for anything the shell should do; generous for sanitizer builds
BOOTSTRAP = 'qelto://qelto.localhost/index.html'
OUTSIDE = 'https://outside.example'  # never reached: the shell hands it over or cancels it


def start_origin():
    return ARGS.start


def start_port():
    return urllib.parse.urlsplit(ARGS.start).port


wait_until = functools.partial(waiting.wait_until, timeout=WAIT, interval=0.05)


class desktop:
    """Xvfb, openbox, a private D-Bus session, private XDG folders, a recording handler."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix='qelto-window-')
        self.processes = []
        read_end, write_end = os.pipe()
        self.processes.append(subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1600x1000x24', '-nolisten',
             'tcp', '-noreset'], pass_fds=(write_end,), stderr=subprocess.DEVNULL))
        os.close(write_end)
        with os.fdopen(read_end) as displays:
            display = displays.readline().strip()
        if not display:
            raise RuntimeError('Xvfb did not start')
        self.handed_file = os.path.join(self.root, 'handed.txt')
        folders = {name: os.path.join(self.root, name)
                   for name in ('data', 'config', 'cache', 'runtime', 'home')}
        for folder in folders.values():
            os.makedirs(folder, mode=0o700)
        self.env = {
            'PATH': os.environ.get('PATH', '/usr/bin:/bin'),
            'DISPLAY': ':' + display,
            'HOME': folders['home'],
            'XDG_DATA_HOME': folders['data'],
            'XDG_CONFIG_HOME': folders['config'],
            'XDG_CACHE_HOME': folders['cache'],
            'XDG_RUNTIME_DIR': folders['runtime'],
            'XDG_DATA_DIRS': '/usr/share',
            'GDK_BACKEND': 'x11',
            'GSETTINGS_BACKEND': 'memory',
            'NO_AT_BRIDGE': '1',
            'GTK_A11Y': 'none',
            'LANG': 'C.UTF-8',
        }
        # No GPU under Xvfb: GTK draws in software and loads no GL driver (a driver that is
        # unloaded at exit would hide its allocations from LeakSanitizer's suppressions).
        self.env.update(toolkit.without_gl())
        for name in ('ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS'):
            if name in os.environ:
                self.env[name] = os.environ[name]
        # A session bus of its own that starts no services: nothing of the machine's desktop
        # (portals, accessibility) joins in.
        bus_config = os.path.join(self.root, 'session-bus.conf')
        with open(bus_config, 'w') as config:
            config.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration'
                         ' 1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/'
                         'busconfig.dtd">\n<busconfig><type>session</type>'
                         f'<listen>unix:dir={self.root}</listen><auth>EXTERNAL</auth>'
                         '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                         '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n')
        bus = subprocess.Popen(['dbus-daemon', f'--config-file={bus_config}', '--nofork',
                                '--print-address=1'],
                               stdout=subprocess.PIPE, text=True, env=self.env)
        self.processes.append(bus)
        self.env['DBUS_SESSION_BUS_ADDRESS'] = bus.stdout.readline().strip()
        self.processes.append(subprocess.Popen(['openbox', '--sm-disable'], env=self.env,
                                               stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
        wait_until(lambda: '_NET_SUPPORTING_WM_CHECK(WINDOW)' in self.run(
            ['xprop', '-root', '_NET_SUPPORTING_WM_CHECK']), what='the window manager')
        self.install_recorder()

    def install_recorder(self):
        """A default handler for the four hand-off schemes that records what it is handed."""
        recorder = os.path.join(self.root, 'recorder.sh')
        with open(recorder, 'w') as script:
            script.write('#!/bin/sh\nprintf "%s\\n" "$1" >> "$QELTO_HANDED_FILE"\n')
        os.chmod(recorder, 0o755)
        self.env['QELTO_HANDED_FILE'] = self.handed_file
        schemes = ('http', 'https', 'mailto', 'tel')
        applications = os.path.join(self.env['XDG_DATA_HOME'], 'applications')
        os.makedirs(applications)
        with open(os.path.join(applications, 'qelto-recorder.desktop'), 'w') as entry:
            entry.write('[Desktop Entry]\nType=Application\nName=Recorder\n'
                        f'Exec={recorder} %u\nNoDisplay=true\nMimeType=' +
                        ''.join(f'x-scheme-handler/{scheme};' for scheme in schemes) + '\n')
        with open(os.path.join(self.env['XDG_CONFIG_HOME'], 'mimeapps.list'), 'w') as defaults:
            defaults.write('[Default Applications]\n' + ''.join(
                f'x-scheme-handler/{scheme}=qelto-recorder.desktop\n' for scheme in schemes))

    def handed(self):
        """What the system's default handlers were handed so far, in order."""
        try:
            with open(self.handed_file) as handed:
                return handed.read().splitlines()
        except FileNotFoundError:
            return []

    def run(self, command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True,
                              timeout=WAIT).stdout

    def visible_windows(self, pid):
        output = self.run(['xdotool', 'search', '--all', '--onlyvisible', '--pid', str(pid)])
        return [int(line) for line in output.split()]

    def screenshot(self, window, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(['import', '-window', str(window), path], env=self.env, check=True,
                       timeout=WAIT)

    def close(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


class hosted_app:
    """Fixed pages on the start address's port (of 127.0.0.1, or of another loopback address),
    every connection and request recorded. A page given as ('redirect', address) answers 302, one
    given as ('attachment', file name, text) is a file to download."""

    def __init__(self, pages, statuses=None, held=(), port=None, host='127.0.0.1'):
        self.pages = pages
        self.statuses = statuses or {}  # path: status other than 200
        self.held = held  # paths whose requests are never answered
        self.requests = []
        self.connections = 0
        self.accepted = []  # sockets, for stop() to cut
        owner = self

        class handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                owner.requests.append((self.path, dict(self.headers)))
                path = urllib.parse.urlsplit(self.path).path
                if path in owner.held:
                    time.sleep(WAIT)
                    return
                page = owner.pages.get(path, f'<title>{path}</title><p>{path}</p>')
                if isinstance(page, tuple) and page[0] == 'attachment':
                    body = page[2].encode()
                    self.send_response(200)
                    self.send_header('Content-Type', 'text/csv')
                    self.send_header('Content-Disposition', f'attachment; filename="{page[1]}"')
                    self.send_header('Content-Length', str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return
                if isinstance(page, tuple):
                    self.send_response(302)
                    self.send_header('Location', page[1])
                    self.send_header('Content-Length', '0')
                    self.end_headers()
                    return
                body = page.encode()
                self.send_response(owner.statuses.get(path, 200))
                self.send_header('Content-Type', 'text/html; charset=utf-8')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                length = int(self.headers.get('Content-Length', '0'))
                self.rfile.read(length)
                self.do_GET()

            def log_message(self, *args):
                pass

        class server(http.server.ThreadingHTTPServer):
            allow_reuse_address = True
            daemon_threads = True

            def get_request(self):
                accepted = super().get_request()
                owner.connections += 1
                owner.accepted.append(accepted[0])
                return accepted

        self.server = server((host, port or start_port()), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def paths(self):
        return [path for path, _ in self.requests]

    def stop(self):
        """The network drops: new connections are refused, and those open (the engine keeps some
        ready before it needs them) are cut, so none serves the engine's next request."""
        self.server.shutdown()
        self.server.server_close()
        for connection in self.accepted:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass  # closed already


class hanging_server:
    """Takes connections on the start address's port and never answers them."""

    def __init__(self):
        self.socket = socket.create_server(('127.0.0.1', start_port()))
        self.connections = []
        self.thread = threading.Thread(target=self.accept, daemon=True)
        self.thread.start()

    def accept(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.connections.append(connection)

    def stop(self):
        if self.socket.fileno() >= 0:
            self.socket.shutdown(socket.SHUT_RDWR)  # wakes the accepting thread
            self.socket.close()
        self.thread.join()
        for connection in self.connections:
            connection.close()


class shell:
    """One run of the shell under test, driven through its test probe."""

    def __init__(self, session, start=None, identifier=None, env=None, program=None):
        command = [program or ARGS.app, start or start_origin()] + (
            [identifier] if identifier else [])
        self.session = session
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, bufsize=1,
                                        env=env or session.env)
        self.lines = []
        self.stderr = []
        self.arrived = threading.Condition()
        self.next_id = 0
        threading.Thread(target=self.collect, args=(self.process.stdout, self.lines),
                         daemon=True).start()
        self.stderr_reader = threading.Thread(target=self.collect,
                                              args=(self.process.stderr, self.stderr), daemon=True)
        self.stderr_reader.start()

    def collect(self, stream, into):
        for line in stream:
            with self.arrived:
                into.append(line.rstrip('\n'))
                self.arrived.notify_all()

    def wait_line(self, pattern, since=0, timeout=WAIT):
        """The first line matching `pattern` from index `since` on."""
        expression = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self.arrived:
            while True:
                for line in self.lines[since:]:
                    if expression.fullmatch(line):
                        return line
                remaining = deadline - time.monotonic()
                if remaining <= 0 or (self.process.poll() is not None and not remaining):
                    raise AssertionError(f'no line matching {pattern!r}; got {self.lines[since:]}'
                                         f'; stderr {self.stderr[-5:]}')
                self.arrived.wait(min(remaining, 0.2))

    def mark(self):
        with self.arrived:
            return len(self.lines)

    def wait_load(self, address, since=0):
        self.wait_line('load ' + re.escape(address), since)

    def command(self, verb, argument=''):
        self.next_id += 1
        ident = str(self.next_id)
        since = self.mark()
        self.process.stdin.write(f'{verb} {ident} {argument}'.rstrip() + '\n')
        self.process.stdin.flush()
        return ident, since

    def eval(self, script):
        """The script's value (as JSON allows), evaluated in the top-level page."""
        ident, since = self.command('eval', script.replace('\n', ' '))
        line = self.wait_line(f'(result|error) {ident} .*', since)
        kind, _, payload = line.split(' ', 2)
        if kind == 'error':
            raise AssertionError(f'script failed: {payload}: {script}')
        return None if payload == 'undefined' else json.loads(payload)

    def settle(self, promise_expression):
        """{'ok': bool, 'value'|'error': ...} once the promise the expression yields settles."""
        self.eval('window.__settled = undefined; Promise.resolve(' + promise_expression + ').then('
                  '(v) => { window.__settled = {ok: true, value: v === undefined ? null : v}; },'
                  '(e) => { window.__settled = {ok: false, error: String(e && e.message)}; }); 0')
        return wait_until(lambda: self.eval('window.__settled ?? null'), what='the promise')

    def location(self):
        return self.eval('location.href')

    def state(self):
        ident, since = self.command('state')
        fields = self.wait_line(f'state {ident} .*', since).split(' ', 6)
        return {'minimized': fields[2] == '1', 'visible': fields[3] == '1',
                'width': int(fields[4]), 'height': int(fields[5]), 'title': fields[6]}

    def window(self):
        return wait_until(lambda: self.session.visible_windows(self.process.pid),
                          what='the window on screen')[0]

    def click(self, element_id, modifier=None):
        """A real mouse click (through the X server) in the middle of the element."""
        # The first box of the element: a link that wraps has nothing of it between its lines.
        x, y = self.eval(f'(() => {{ const r = document.getElementById("{element_id}")'
                         '.getClientRects()[0]; return [Math.round(r.x + r.width / 2),'
                         ' Math.round(r.y + r.height / 2)]; })()')
        window = self.window()
        command = ['xdotool', 'mousemove', '--window', str(window), str(x), str(y)]
        if modifier:
            command += ['keydown', modifier, 'click', '1', 'keyup', modifier]
        else:
            command += ['click', '1']
        subprocess.run(command, env=self.session.env, check=True, timeout=WAIT)

    def wait_exit(self, timeout=WAIT):
        return self.process.wait(timeout=timeout)

    def close_window(self):
        """The exit status after the window's close. A status other than 0 comes with the end of
        the shell's standard error, which says why (a sanitizer's report, say)."""
        self.command('close')
        status = self.wait_exit()
        if status != 0:
            self.stderr_reader.join(timeout=5)
            print(f'the shell exited with {status}; the end of its standard error:',
                  *self.stderr[-80:], sep='\n', file=sys.stderr)
        return status

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


class window_test(unittest.TestCase):
    """Each test gets a fresh desktop; the hosted application starts when a test asks for it."""

    def setUp(self):
        self.desktop = desktop()
        self.addCleanup(self.desktop.close)

    def serve(self, pages=None, **options):
        app = hosted_app(pages or {}, **options)
        self.addCleanup(app.stop)
        return app

    def launch(self, **options):
        run = shell(self.desktop, **options)
        self.addCleanup(run.stop)
        return run

    def watch_notifications(self):
        """Every line of every notification sent on the session bus from now on (a list that
        fills as they come)."""
        monitor = subprocess.Popen(['dbus-monitor', '--session',
                                    "interface='org.freedesktop.Notifications'"],
                                   env=self.desktop.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(monitor.kill)
        seen = []
        threading.Thread(target=lambda: seen.extend(monitor.stdout), daemon=True).start()
        return seen


# --- bootstrap page ---------------------------------------------------------------------------

OFFLINE_SHOWN = '!document.getElementById("off").hidden'


class bootstrap(window_test):
    def test_offline_screen_then_online_event_opens_the_hosted_app(self):
        run = self.launch()
        run.wait_load(BOOTSTRAP)
        wait_until(lambda: run.eval(OFFLINE_SHOWN), what='the offline screen')
        self.assertIn("Can't reach Ostrel", run.eval('document.body.innerText'))
        time.sleep(0.5)  # the frame after the screen was shown
        self.desktop.screenshot(run.window(), os.path.join(ARGS.artifacts, 'offline-screen.png'))

        app = self.serve({'/': '<title>Hosted</title><p>hosted home</p>'})
        since = run.mark()
        run.eval('window.dispatchEvent(new Event("online")); 0')
        run.wait_load(start_origin() + '/', since)
        self.assertEqual(run.location(), start_origin() + '/')
        # The probe and then the navigation, both to the start address.
        self.assertGreaterEqual(app.paths().count('/'), 2)

        # The bootstrap page replaced itself: Back does not return to it.
        run.eval('history.back(); 0')
        time.sleep(1.0)
        self.assertEqual(run.location(), start_origin() + '/')

    def test_try_again_probes_again(self):
        run = self.launch()
        run.wait_load(BOOTSTRAP)
        wait_until(lambda: run.eval(OFFLINE_SHOWN), what='the offline screen')
        run.click('retry')  # still offline: the screen stays
        time.sleep(0.5)
        self.assertTrue(run.eval(OFFLINE_SHOWN))
        self.assertEqual(run.location(), BOOTSTRAP)

        self.serve()
        since = run.mark()
        run.click('retry')
        run.wait_load(start_origin() + '/', since)

    def test_hanging_probe_gives_up_after_10_s_and_the_screen_retries_by_itself(self):
        hanging = hanging_server()
        self.addCleanup(hanging.stop)
        started = time.monotonic()
        run = self.launch()
        run.wait_load(BOOTSTRAP)
        wait_until(lambda: hanging.connections, what='the probe')
        wait_until(lambda: run.eval(OFFLINE_SHOWN), timeout=WAIT + 10, what='the offline screen')
        self.assertGreater(time.monotonic() - started, 9.5)
        # The network answers again: no click and no "online" event, the screen's own retry
        # (every 15 s) opens the hosted application.
        hanging.stop()
        self.serve()
        since = run.mark()
        run.wait_line(re.escape('load ' + start_origin() + '/'), since, timeout=WAIT + 15)
        self.assertLess(time.monotonic() - started, 10 + 15 + WAIT)

    def test_online_start_shows_bootstrap_page_first_then_the_hosted_app(self):
        app = self.serve()
        run = self.launch()
        run.wait_load(start_origin() + '/')
        loads = [line for line in run.lines if line.startswith('load ')]
        self.assertEqual(loads[0], 'load ' + BOOTSTRAP)
        self.assertIn('/', app.paths())


# --- navigation verdicts ----------------------------------------------------------------------

HOME = """<!doctype html><title>Home</title>
<a id="same" href="/second">same origin</a>
<a id="other_origin" href="http://127.0.0.2:{port}/elsewhere">other loopback origin</a>
<a id="outside" href="{outside}/link">outside https</a>
<a id="mail" href="mailto:someone@example.com">mail</a>
<a id="tel" href="tel:+15551234">tel</a>
<a id="blank_outside" target="_blank" href="{outside}/blank">blank outside</a>
<a id="blank_tel" target="_blank" href="tel:+15550000">blank tel</a>
<a id="blank_upper" target="_BLANK" href="/third">blank upper case, same origin</a>
<a id="blank_same" target="_blank" href="/blanked">blank, same origin</a>
<a id="blank_javascript" target="_blank" href="javascript:void(0)">blank javascript</a>
<a id="ctrl_outside" href="{outside}/ctrl">ctrl-click</a>
<a id="shift_same" href="/shifted">shift-click, same origin</a>
<form id="form_same" action="/submitted"><input name="q" value="1"></form>
<form id="form_outside" action="{outside}/form"><input name="q" value="2"></form>
<iframe id="frame" src="about:blank" width="200" height="50"></iframe>
"""


FLOOD = """<!doctype html><title>Flood</title><script>
let n = 0;
window.__flood = setInterval(() => { location.href = "{outside}/flood/" + n++; }, 1);
</script>"""


class navigation(window_test):
    def setUp(self):
        super().setUp()
        self.app = self.serve({'/': HOME.format(port=start_port(), outside=OUTSIDE),
                               '/flood': FLOOD.replace('{outside}', OUTSIDE)})
        self.run_ = self.launch()
        self.home = start_origin() + '/'
        self.handoff_times = []  # when each hand-off so far was asked for
        self.run_.wait_load(self.home)

    def go_home(self):
        if self.run_.location() != self.home:
            since = self.run_.mark()
            self.run_.eval(f'location.href = "{self.home}"; 0')
            self.run_.wait_load(self.home, since)
        self.run_.eval('window.__marker = "kept"; 0')

    def keep_to_the_handoff_limit(self):
        """Waits until one more hand-off keeps to the shell's limit (three in any two seconds)."""
        if len(self.handoff_times) >= 3:
            time.sleep(max(0.0, self.handoff_times[-3] + 2.2 - time.monotonic()))

    def assert_stays(self, action, handed):
        """The window keeps its page; `handed` (or nothing) went to the default handler."""
        self.go_home()
        if handed:
            self.keep_to_the_handoff_limit()
        before = len(self.desktop.handed())
        action()
        if handed:
            wait_until(lambda: len(self.desktop.handed()) > before, what=f'hand-off of {handed}')
            # When the recorder has it: no earlier than the shell handed it over, which for a
            # top-level navigation comes after the web process has seen its request.
            self.handoff_times.append(time.monotonic())
            time.sleep(0.3)  # anything handed twice would show up now
        else:
            time.sleep(1.0)
        self.assertEqual(self.desktop.handed()[before:], [handed] if handed else [])
        self.assertEqual(self.run_.location(), self.home)
        self.assertEqual(self.run_.eval('window.__marker'), 'kept')

    def assert_loads(self, action, address):
        self.go_home()
        before = len(self.desktop.handed())
        since = self.run_.mark()
        action()
        self.run_.wait_load(address, since)
        self.assertEqual(self.run_.location(), address)
        self.assertEqual(self.desktop.handed()[before:], [])

    def script(self, text):
        return lambda: self.run_.eval(text + '; 0')

    def click(self, element_id, modifier=None):
        return lambda: self.run_.click(element_id, modifier)

    def test_targets_that_stay_in_the_window(self):
        origin = start_origin()
        cases = [
            ('link in place, same origin', self.click('same'), origin + '/second'),
            ('location with path, query, fragment', self.script(
                f'location.href = "{origin}/deep/path?x=1#part"'), origin + '/deep/path?x=1#part'),
            ('form to the same origin', self.script('document.getElementById("form_same")'
                                                     '.submit()'), origin + '/submitted?q=1'),
            ('window.open, same origin', self.script(f'window.open("{origin}/opened")'),
             origin + '/opened'),
            ('target _BLANK in upper case', self.click('blank_upper'), origin + '/third'),
            ('target _blank to an own page', self.click('blank_same'), origin + '/blanked'),
            ('ctrl-click to an own page', self.click('shift_same', 'ctrl'), origin + '/shifted'),
            ('shift-click to an own page', self.click('shift_same', 'shift'), origin + '/shifted'),
            ('the local page scheme', self.script(f'location.href = "{BOOTSTRAP}"'), BOOTSTRAP),
        ]
        for name, action, address in cases:
            with self.subTest(name):
                self.assert_loads(action, address)

    def test_targets_handed_to_the_system_or_dropped(self):
        other = f'http://127.0.0.2:{start_port()}/elsewhere'
        cases = [
            ('link to another origin', self.click('other_origin'), other),
            ('link to an outside https host', self.click('outside'), OUTSIDE + '/link'),
            ('location to an outside host', self.script(f'location.href = "{OUTSIDE}/script"'),
             OUTSIDE + '/script'),
            ('form to an outside host', self.script(
                'document.getElementById("form_outside").submit()'), OUTSIDE + '/form?q=2'),
            ('mailto link in place', self.click('mail'), 'mailto:someone@example.com'),
            ('tel link in place', self.click('tel'), 'tel:+15551234'),
            ('window.open to an outside host', self.script(f'window.open("{OUTSIDE}/popup")'),
             OUTSIDE + '/popup'),
            ('target _blank to an outside host', self.click('blank_outside'), OUTSIDE + '/blank'),
            ('target _blank tel link', self.click('blank_tel'), 'tel:+15550000'),
            ('ctrl-click to an outside host', self.click('ctrl_outside', 'ctrl'),
             OUTSIDE + '/ctrl'),
            ('shift-click to an outside host', self.click('ctrl_outside', 'shift'),
             OUTSIDE + '/ctrl'),
            ('upper-case scheme is handed over parsed', self.script(
                'location.href = "HTTPS://OUTSIDE.EXAMPLE/Upper"'), OUTSIDE + '/Upper'),
            ('data URL', self.script('location.href = "data:text/html,<p>data</p>"'), None),
            ('window.open about:blank', self.script('window.open("about:blank")'), None),
            ('target _blank javascript link', self.click('blank_javascript'), None),
            ('ftp address', self.script('location.href = "ftp://127.0.0.1/file"'), None),
        ]
        for name, action, handed in cases:
            with self.subTest(name):
                self.assert_stays(action, handed)
        # No request ever reached the other loopback origin or left the machine.
        self.assertEqual(len(self.desktop.visible_windows(self.run_.process.pid)), 1)

    def test_a_flood_of_refused_navigations_is_limited_and_the_window_stays_responsive(self):
        since = self.run_.mark()
        self.run_.eval(f'location.href = "{start_origin()}/flood"; 0')
        self.run_.wait_load(start_origin() + '/flood', since)
        started = time.monotonic()
        slowest = 0.0
        while time.monotonic() - started < 3.0:
            asked = time.monotonic()
            self.assertEqual(self.run_.eval('1 + 1'), 2)
            slowest = max(slowest, time.monotonic() - asked)
            time.sleep(0.1)
        attempts = self.run_.eval('clearInterval(window.__flood); n')
        elapsed = time.monotonic() - started
        time.sleep(1.0)  # hand-offs under way arrive
        handed = self.desktop.handed()
        self.assertGreater(attempts, 100)
        # At most three in any two seconds: 3 s of flooding (and the load before it) fit in two
        # such spans.
        self.assertGreaterEqual(len(handed), 3)
        self.assertLessEqual(len(handed), 3 * (int(elapsed / 2.0) + 2), handed)
        self.assertTrue(all(address.startswith(OUTSIDE + '/flood/') for address in handed))
        self.assertLess(slowest, 1.0)
        self.assertEqual(self.run_.location(), start_origin() + '/flood')


# --- frames and the top-level document --------------------------------------------------------

FRAME_ORIGIN = 'http://127.0.0.2:{port}'
REFUSED_ORIGIN = 'http://127.0.0.3:{port}'  # refused by the policy; its server records everything

FRAMED = """<!doctype html><title>Framed</title>
<script>window.__messages = []; addEventListener('message', (e) => __messages.push(e.data));</script>
<iframe id="other" src="{frame}/frame" width="300" height="90" style="border: 0"></iframe>
<iframe id="srcdoc" srcdoc="<script>parent.postMessage('srcdoc', '*')</script><p>srcdoc</p>"></iframe>
<iframe id="data" src="data:text/html,<script>parent.postMessage('data', '*')</script>"></iframe>
<iframe id="blank" src="about:blank"></iframe>
<a id="refused" href="{refused}/link">refused link</a>
<a id="redirect" href="/redirect">own page that redirects to a refused host</a>
"""

FRAME_PAGE = """<!doctype html><title>Frame</title>
<style>body {{ margin: 0 }} a {{ display: block; height: 30px; font-size: 20px }}</style>
<a id="top_own" target="_top" href="{start}/from-frame">to the top, own page</a>
<a id="top_refused" target="_top" href="{refused}/from-frame">to the top, refused</a>
<form id="post" method="post" action="/posted"><input name="n" value="1"></form>
<script>
  parent.postMessage('other origin', '*');
  if (location.hash === '#post') document.getElementById('post').submit();
</script>
"""


class frames(window_test):
    def setUp(self):
        super().setUp()
        port = start_port()
        self.refused = REFUSED_ORIGIN.format(port=port)
        frame_origin = FRAME_ORIGIN.format(port=port)
        self.app = self.serve({
            '/': FRAMED.format(frame=frame_origin, refused=self.refused),
            '/redirect': ('redirect', self.refused + '/redirected'),
        })
        self.frame_app = self.serve({'/frame': FRAME_PAGE.format(
            start=start_origin(), refused=self.refused)}, host='127.0.0.2')
        self.refused_app = self.serve({}, host='127.0.0.3')
        self.run_ = self.launch()
        self.home = start_origin() + '/'
        self.run_.wait_load(self.home)

    def test_frames_of_every_kind_load_and_hand_nothing_off(self):
        wait_until(lambda: len(self.run_.eval('__messages')) == 3, what='the frames to run')
        self.assertCountEqual(self.run_.eval('__messages'), ['other origin', 'srcdoc', 'data'])
        self.assertIn('/frame', self.frame_app.paths())
        self.assertEqual(self.run_.eval(
            'document.getElementById("srcdoc").contentDocument.body.innerText'), 'srcdoc')
        self.desktop.screenshot(self.run_.window(), os.path.join(ARGS.artifacts, 'frames.png'))
        # A form POST inside the frame reaches its own server; frames navigate again freely.
        self.run_.eval('document.getElementById("other").src = '
                       f'"{FRAME_ORIGIN.format(port=start_port())}/frame?again#post"; 0')
        self.run_.eval('document.getElementById("blank").src = "about:blank#again"; 0')
        wait_until(lambda: '/posted' in self.frame_app.paths(), what='the form POST')
        self.assertEqual(self.desktop.handed(), [])
        self.assertEqual(self.run_.location(), self.home)

    def test_refused_top_level_targets_never_reach_their_host(self):
        # The last case opens a connection of its own (see below), so it comes last.
        cases = [
            ('an own page that redirects', lambda: self.run_.click('redirect'),
             self.refused + '/redirected', 0),
            ('a frame link with target _top', lambda: self.frame_click('top_refused'),
             self.refused + '/from-frame', 0),
            ('a link in place', lambda: self.run_.click('refused'), self.refused + '/link', 1),
        ]
        for name, action, handed, connections in cases:
            with self.subTest(name):
                before = len(self.desktop.handed())
                self.run_.eval('window.__marker = "kept"; 0')
                action()
                wait_until(lambda: len(self.desktop.handed()) > before, what=f'hand-off of {name}')
                time.sleep(0.5)
                self.assertEqual(self.desktop.handed()[before:], [handed])
                self.assertEqual(self.run_.location(), self.home)
                self.assertEqual(self.run_.eval('window.__marker'), 'kept')
                # No request ever reached the refused host. A click on a link of the top-level
                # document makes WebKit open a connection to the link's host as the click
                # happens, before any navigation decision ("link preconnect"): that connection
                # stays idle, no byte of a request is sent on it.
                self.assertEqual(self.refused_app.requests, [])
                self.assertEqual(self.refused_app.connections, connections)
        self.assertIn('/redirect', self.app.paths())

    def frame_click(self, element_id):
        """A real click on a link inside the frame of the other origin."""
        x, y = self.run_.eval('(() => { const r = document.getElementById("other")'
                              '.getBoundingClientRect(); return [r.x, r.y]; })()')
        # The frame page's links are blocks 30 pixels high, one below the other.
        row = {'top_own': 0, 'top_refused': 1}[element_id]
        window = self.run_.window()
        subprocess.run(['xdotool', 'mousemove', '--window', str(window), str(int(x) + 30),
                        str(int(y) + 15 + 30 * row), 'click', '1'],
                       env=self.desktop.env, check=True, timeout=WAIT)

    def test_a_frame_can_send_the_top_level_document_to_an_own_page(self):
        since = self.run_.mark()
        self.frame_click('top_own')
        self.run_.wait_load(start_origin() + '/from-frame', since)
        self.assertEqual(self.desktop.handed(), [])

    def test_top_level_about_blank_is_undone(self):
        since = self.run_.mark()
        self.run_.eval('location.href = "about:blank"; 0')
        self.run_.wait_load(self.home, since)
        time.sleep(0.5)
        self.assertEqual(self.run_.location(), self.home)
        self.assertEqual(self.desktop.handed(), [])


# --- web process ends -------------------------------------------------------------------------

def web_processes_of(pid):
    """The WebKitWebProcess descendants of process `pid` (through the sandbox's processes)."""
    parents, names = {}, {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as stat:
                text = stat.read()
        except OSError:
            continue
        name = text[text.index('(') + 1:text.rindex(')')]
        parents[int(entry)] = int(text[text.rindex(')') + 2:].split()[1])
        names[int(entry)] = name
    found = []
    for candidate, name in names.items():
        ancestor = parents.get(candidate)
        for _ in range(16):
            if ancestor is None or ancestor <= 1:
                break
            if ancestor == pid:
                if name.startswith('WebKitWebProces'):
                    found.append(candidate)
                break
            ancestor = parents.get(ancestor)
    return found


class crashes(window_test):
    def kill_web_processes(self, run):
        victims = wait_until(lambda: web_processes_of(run.process.pid), what='a web process')
        for victim in victims:
            os.kill(victim, 9)
        return time.monotonic()

    def test_the_page_comes_back_after_the_web_process_ends(self):
        self.serve({'/': '<title>Home</title><p>home</p>'})
        run = self.launch()
        home = start_origin() + '/'
        run.wait_load(home)
        run.eval('window.__marker = "before"; 0')

        since = run.mark()
        killed = self.kill_web_processes(run)
        run.wait_load(home, since)
        self.assertLess(time.monotonic() - killed, 10.0)
        self.assertEqual(run.location(), home)
        self.assertIsNone(run.eval('window.__marker ?? null'))  # a fresh page, not a frozen one

        # Again within a minute: the bootstrap page, which probes and returns to the start address.
        since = run.mark()
        killed = self.kill_web_processes(run)
        run.wait_load(BOOTSTRAP, since)
        run.wait_load(home, since)
        self.assertLess(time.monotonic() - killed, 10.0)
        self.assertEqual(run.location(), home)
        self.assertEqual(self.desktop.handed(), [])


# --- browser keys -----------------------------------------------------------------------------

class keys(window_test):
    def press(self, run, key):
        """A real key press on the focused window, through the X server."""
        subprocess.run(['xdotool', 'windowactivate', '--sync', str(run.window()), 'key',
                        '--clearmodifiers', key], env=self.desktop.env, check=True,
                       timeout=WAIT)

    def test_reload_and_history_keys(self):
        app = self.serve()
        run = self.launch()
        home = start_origin() + '/'
        run.wait_load(home)
        since = run.mark()
        run.eval(f'location.href = "{start_origin()}/second"; 0')
        run.wait_load(start_origin() + '/second', since)
        for key in ('F5', 'ctrl+r'):
            with self.subTest(key):
                run.eval('window.__marker = "before"; 0')
                requests = app.paths().count('/second')
                since = run.mark()
                self.press(run, key)
                run.wait_load(start_origin() + '/second', since)
                self.assertIsNone(run.eval('window.__marker ?? null'))
                self.assertEqual(app.paths().count('/second'), requests + 1)
        since = run.mark()
        self.press(run, 'alt+Left')
        run.wait_load(home, since)
        since = run.mark()
        self.press(run, 'alt+Right')
        run.wait_load(start_origin() + '/second', since)
        # A page that takes a key for itself keeps it.
        run.eval('addEventListener("keydown", (e) => { if (e.key === "F5") { e.preventDefault();'
                 ' window.__took = true; } }); 0')
        requests = app.paths().count('/second')
        self.press(run, 'F5')
        wait_until(lambda: run.eval('window.__took ?? false'), what='the page to take F5')
        time.sleep(1.0)
        self.assertEqual(app.paths().count('/second'), requests)


# --- downloads --------------------------------------------------------------------------------

class downloads(window_test):
    def test_downloads_land_in_the_folder_without_overwriting_and_are_announced(self):
        self.serve({'/': '<title>Home</title>',
                    '/export': ('attachment', 'report.csv', 'first'),
                    '/again': ('attachment', 'report.csv', 'second'),
                    '/hostile': ('attachment', '../../.profile', 'hostile')})
        notified = self.watch_notifications()
        run = self.launch()
        home = start_origin() + '/'
        run.wait_load(home)
        folder = os.path.join(self.desktop.env['HOME'], 'Downloads')  # no XDG folder set
        def saved():
            names = os.listdir(folder) if os.path.isdir(folder) else []
            files = {}
            for name in names:
                try:  # the engine's temporary files come and go
                    with open(os.path.join(folder, name)) as file:
                        files[name] = file.read()
                except FileNotFoundError:
                    pass
            return files

        for path, text in (('/export', 'first'), ('/again', 'second'), ('/hostile', 'hostile')):
            run.eval(f'location.href = "{start_origin()}{path}"; 0')
            wait_until(lambda: text in saved().values(), what=f'the download of {path}')
        files = saved()
        self.assertEqual(files.pop('report.csv'), 'first')
        self.assertEqual(files.pop('report (1).csv'), 'second')
        # The hostile name stays inside the folder, and is no hidden file there either.
        [(hostile_name, content)] = files.items()
        self.assertEqual(content, 'hostile')
        self.assertFalse(hostile_name.startswith('.'), hostile_name)
        self.assertFalse(os.path.exists(os.path.join(self.desktop.env['HOME'], '.profile')))
        self.assertEqual(run.location(), home)
        wait_until(lambda: sum('report (1).csv' in line for line in notified) > 0,
                   what='the notification')
        self.assertTrue(any('"report.csv"' in line for line in notified))


# --- page bridge ------------------------------------------------------------------------------

class bridge(window_test):
    def calls(self):
        return [
            ('opener.open_url', {'url': OUTSIDE + '/bridge'}, False,
             'Command opener.open_url not allowed by ACL'),
            ('opener.open_url', {'url': 'javascript:alert(1)'}, False,
             'Command opener.open_url not allowed by ACL'),
            ('window.close', {}, False, 'Command window.close not allowed by ACL'),
            ('app.version', {}, False, 'Command app.version not allowed by ACL'),
            ('event.listen', {'event': 'x'}, False, 'Command event.listen not allowed by ACL'),
            ('launch_rockets', {}, False, 'Command launch_rockets not found'),
        ]

    def check_calls(self, run, page):
        for command, args, granted, refusal in self.calls():
            with self.subTest(page=page, command=command, args=args):
                before = len(self.desktop.handed())
                outcome = run.settle(f'window.__qelto_invoke({json.dumps(command)}, '
                                     f'{json.dumps(args)})')
                if granted:
                    self.assertEqual(outcome, {'ok': True, 'value': None})
                    wait_until(lambda: len(self.desktop.handed()) > before, what='the hand-off')
                    self.assertEqual(self.desktop.handed()[before:], [args['url']])
                else:
                    self.assertEqual(outcome, {'ok': False, 'error': refusal})
                    time.sleep(0.2)
                    self.assertEqual(self.desktop.handed()[before:], [])
        self.assertTrue(run.state()['visible'])

    def test_calls_from_the_bootstrap_page_and_the_hosted_app(self):
        run = self.launch()
        run.wait_load(BOOTSTRAP)
        wait_until(lambda: run.eval(OFFLINE_SHOWN), what='the offline screen')
        self.check_calls(run, 'bootstrap page')

        self.serve()
        since = run.mark()
        run.eval('window.dispatchEvent(new Event("online")); 0')
        run.wait_load(start_origin() + '/', since)
        self.check_calls(run, 'hosted app')

    def test_malformed_call_is_refused(self):
        run = self.launch()
        run.wait_load(BOOTSTRAP)
        outcome = run.settle('window.webkit.messageHandlers.qelto_bridge.postMessage("{nonsense")')
        answer = json.loads(outcome['value'])
        self.assertFalse(answer['ok'])
        self.assertTrue(answer['error'].startswith('Malformed bridge call'), answer['error'])


# --- single instance --------------------------------------------------------------------------

class instances(window_test):
    def test_second_launch_restores_the_first_and_exits(self):
        first = self.launch()
        first.wait_load(BOOTSTRAP)
        first.window()
        first.command('minimize')
        wait_until(lambda: first.state()['minimized'], what='the window to be minimised')

        started = time.monotonic()
        second = self.launch()
        status = second.wait_exit(timeout=10)
        elapsed = time.monotonic() - started
        self.assertEqual(status, 0)
        self.assertLess(elapsed, 2.0)
        self.assertEqual([line for line in second.lines if line.startswith('load')], [])

        state = wait_until(lambda: (lambda s: s if not s['minimized'] else None)(first.state()),
                           what='the window to be restored')
        self.assertTrue(state['visible'])
        windows = self.desktop.visible_windows(first.process.pid)
        self.assertEqual(len(windows), 1)

        # Behind another program's window: a second launch brings it to the front.
        other = self.launch(identifier='com.example.qelto.other')
        other.wait_load(BOOTSTRAP)
        wait_until(lambda: self.active_window() == other.window(), what='the other window')
        self.assertEqual(self.launch().wait_exit(timeout=10), 0)
        wait_until(lambda: self.active_window() == windows[0], what='the window to be active')
        self.assertEqual(other.close_window(), 0)
        self.assertEqual(first.close_window(), 0)

    def active_window(self):
        return int(self.desktop.run(['xdotool', 'getactivewindow']).strip() or 0)

    def test_another_identifier_runs_beside(self):
        first = self.launch()
        first.wait_load(BOOTSTRAP)
        other = self.launch(identifier='com.example.qelto.other')
        other.wait_load(BOOTSTRAP)
        self.assertIsNone(first.process.poll())
        self.assertIsNone(other.process.poll())
        self.assertEqual(other.close_window(), 0)
        self.assertEqual(first.close_window(), 0)

    def test_without_a_session_bus_it_runs_as_first_instance(self):
        # The address leads nowhere (a closed loopback port): there is no session bus.
        env = dict(self.desktop.env, DBUS_SESSION_BUS_ADDRESS='tcp:host=127.0.0.1,port=9')
        first = self.launch(env=env)
        first.wait_load(BOOTSTRAP)
        # Each launch is a first instance then, so a second one opens its own window.
        second = self.launch(env=env)
        second.wait_load(BOOTSTRAP)
        self.assertEqual(second.close_window(), 0)
        self.assertEqual(first.close_window(), 0)


# --- outages, hung instances, damaged profiles -------------------------------------------------

ENGINE_ERROR_TEXT = 'Could not connect'


def closed_loopback_port():
    """A loopback port that nothing listens on (it was free a moment ago)."""
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


class resilience(window_test):
    def test_outage_mid_session_shows_the_offline_screen_which_returns_by_itself(self):
        app = self.serve()
        run = self.launch()
        run.wait_load(start_origin() + '/')
        app.stop()  # the network drops: the start address's port refuses connections
        since = run.mark()
        run.eval(f'location.href = "{start_origin()}/sales"; 0')
        run.wait_load(BOOTSTRAP, since)
        wait_until(lambda: run.eval(OFFLINE_SHOWN), what='the offline screen')
        self.assertNotIn(ENGINE_ERROR_TEXT, run.eval('document.body.innerText'))
        time.sleep(0.5)
        self.desktop.screenshot(run.window(),
                                os.path.join(ARGS.artifacts, 'offline-mid-session.png'))

        # The network is back, without an "online" event: the screen's own retry returns to the
        # start address.
        self.serve()
        since = run.mark()
        run.wait_line(re.escape('load ' + start_origin() + '/'), since, timeout=WAIT + 15)
        self.assertEqual(run.location(), start_origin() + '/')

    def test_second_launch_gives_up_on_a_stopped_first_instance_after_10_s(self):
        first = self.launch()
        first.wait_load(BOOTSTRAP)
        first.window()
        os.kill(first.process.pid, signal.SIGSTOP)
        self.addCleanup(lambda: first.process.poll() is None and os.kill(first.process.pid,
                                                                         signal.SIGCONT))
        started = time.monotonic()
        second = self.launch()
        status = second.wait_exit(timeout=WAIT + 10)
        elapsed = time.monotonic() - started
        self.assertEqual(status, 0)
        self.assertGreater(elapsed, 9.5)
        self.assertLess(elapsed, 10 + WAIT / 2)
        self.assertEqual([line for line in second.lines if line.startswith('load')], [])
        self.assertEqual(self.desktop.visible_windows(second.process.pid), [])

        # Once it runs again, the first instance is still the only one, and answers.
        os.kill(first.process.pid, signal.SIGCONT)
        self.assertEqual(first.eval('1 + 1'), 2)
        self.assertEqual(first.close_window(), 0)

    def test_a_damaged_cookie_database_is_moved_aside_and_the_sign_in_lasts_again(self):
        profile = os.path.join(self.desktop.env['XDG_DATA_HOME'], 'com.ostrelpos.desktop')
        os.makedirs(profile)
        cookies = os.path.join(profile, 'cookies.sqlite')
        garbage = b'garbage ' * 512
        with open(cookies, 'wb') as damaged:
            damaged.write(garbage)
        self.serve()
        first = self.launch()
        first.wait_load(start_origin() + '/')
        first.eval('document.cookie = "session=kept; max-age=86400; path=/"; 0')
        self.assertEqual(first.close_window(), 0)
        aside = [name for name in os.listdir(profile) if name.startswith('cookies.sqlite.damaged-')]
        self.assertEqual(len(aside), 1, os.listdir(profile))
        self.assertRegex(aside[0], r'^cookies\.sqlite\.damaged-\d{8}T\d{6}Z$')
        with open(os.path.join(profile, aside[0]), 'rb') as kept:
            self.assertEqual(kept.read(), garbage)  # moved aside, never deleted
        reports = [line for line in first.stderr if 'not a sound database' in line]
        self.assertEqual(reports, [f'{cookies} is not a sound database: moved aside to '
                                   f'{os.path.join(profile, aside[0])}'])
        self.assertFalse([line for line in first.stderr if 'file is not a database' in line])

        second = self.launch()
        second.wait_load(start_origin() + '/')
        self.assertIn('session=kept', second.eval('document.cookie'))
        self.assertEqual(second.close_window(), 0)
        self.assertFalse([line for line in second.stderr if 'sound database' in line])

    def test_failures_that_keep_the_page_the_web_view_shows(self):
        other_port = closed_loopback_port()
        self.serve({'/broken': '<title>Broken</title><p id="status">server error page</p>'},
                   statuses={'/broken': 503}, held=('/slow',))
        run = self.launch()
        run.wait_load(start_origin() + '/')
        # The local page host is allowed on any scheme and port, but it is neither the start
        # address's origin nor its home domain: its failure keeps the web view's error page.
        local_host = f'http://qelto.localhost:{other_port}/pay'
        cases = [
            ('an HTTP error status at the start origin', f'{start_origin()}/broken',
             'server error page'),
            ('a refused connection to another allowed host', local_host, ENGINE_ERROR_TEXT),
        ]
        for name, address, text in cases:
            with self.subTest(name):
                since = run.mark()
                run.eval(f'location.href = "{address}"; 0')
                run.wait_load(address, since)
                time.sleep(0.5)
                self.assertIn(text, run.eval('document.body.innerText'))
                self.assertFalse([line for line in run.lines[since:] if BOOTSTRAP in line])

        with self.subTest('a load cancelled by the next one'):
            since = run.mark()
            run.eval(f'location.href = "{start_origin()}/slow"; 0')
            time.sleep(0.5)
            run.eval(f'location.href = "{start_origin()}/after"; 0')
            run.wait_load(start_origin() + '/after', since)
            time.sleep(1.0)
            self.assertEqual(run.location(), start_origin() + '/after')
            self.assertFalse([line for line in run.lines[since:] if BOOTSTRAP in line])


# --- start and end ----------------------------------------------------------------------------

class lifecycle(window_test):
    def test_window_settings_and_close_ends_with_status_zero(self):
        run = self.launch()
        run.wait_load(BOOTSTRAP)
        window = run.window()
        state = wait_until(lambda: (lambda s: s if s['width'] == 1280 else None)(run.state()),
                           what='the inner size')
        self.assertEqual((state['width'], state['height'], state['title']), (1280, 820, 'Ostrel'))
        # The default window icon, from the icon files, in the sizes they come in.
        icon = wait_until(lambda: (lambda text: text if 'Icon (' in text else None)(
            self.desktop.run(['xprop', '-id', str(window), '_NET_WM_ICON'])), what='the icon')
        self.assertIn('Icon (32 x 32)', icon)
        self.assertIn('Icon (128 x 128)', icon)

        subprocess.run(['xdotool', 'windowsize', str(window), '100', '100'],
                       env=self.desktop.env, check=True)
        time.sleep(1.0)
        state = run.state()
        self.assertGreaterEqual(state['width'], 380)
        self.assertGreaterEqual(state['height'], 560)
        self.assertEqual(run.close_window(), 0)

    def test_background_shows_where_the_page_paints_none(self):
        self.serve({'/': '<title>Bare</title><p style="margin-top: 200px">no background</p>'})
        run = self.launch()
        run.wait_line(re.escape(f'paint {start_origin()}/'))
        window = run.window()
        time.sleep(0.5)
        pixel = subprocess.run(['import', '-window', str(window), '-crop', '1x1+20+20', 'txt:-'],
                               env=self.desktop.env, capture_output=True, text=True,
                               timeout=WAIT).stdout
        self.assertIn('SRGB(238,243,248)', pixel.upper())  # "#EEF3F8"
        self.assertEqual(run.close_window(), 0)

    def test_fatal_faults_report_and_end_at_once_before_any_window(self):
        blocker = os.path.join(self.desktop.root, 'not-a-folder')
        with open(blocker, 'w'):
            pass
        lonely = os.path.join(self.desktop.root, 'lonely')  # the program without its module
        os.makedirs(lonely)
        shutil.copy(ARGS.app, lonely)
        cases = [
            ('unparsable start address', {'start': 'not an address'},
             r'APP_START is a valid address: \S+'),
            ('data folder that cannot be created', {
                'env': dict(self.desktop.env, XDG_DATA_HOME=blocker)},
             'Failed to setup app: error encountered during setup hook: unable to create the '
             'data folder ' + re.escape(blocker)),
            ('identifier that GLib refuses', {'identifier': 'not valid'},
             'error while running the app: "not valid" is not a valid application identifier'),
            ('window module missing', {'program': os.path.join(lonely,
                                                               os.path.basename(ARGS.app))},
             'error while running the app: unable to load ' + re.escape(lonely) +
             '/libqelto_window_gtk.so'),
        ]
        for name, options, message in cases:
            with self.subTest(name):
                if 'program' in options and ARGS.linked_window_module:
                    self.skipTest('the window module is linked into this build')
                run = self.launch(**options)
                self.assertEqual(run.wait_exit(), -6)  # SIGABRT: the fail-fast end
                time.sleep(0.1)
                report = '\n'.join(run.stderr)
                self.assertRegex(report, r"fatal fault in thread '[^']+' at \S+:\d+")
                self.assertRegex(report, message)
                self.assertEqual([line for line in run.lines if line.startswith('load')], [])


# --- profile ----------------------------------------------------------------------------------

def process_state(pid):
    """The state letter from /proc/<pid>/stat, or None once the process is gone."""
    try:
        with open(f'/proc/{pid}/stat') as stat:
            return stat.read().rsplit(')', 1)[1].split()[0]
    except (OSError, IndexError):
        return None


class profile(window_test):
    """The profile in the data folder. The engine's network process writes it: a page's
    local-storage writes reach it on their own connection, and it commits them 500 ms after the
    first change, or when it ends, which it does only after the shell lets the profile go. Here
    the network process is stopped for a while (as on a loaded machine) at the worst moments."""

    def network_process(self, run):
        """The engine's network process, a child of the shell."""
        def find():
            for name in filter(str.isdigit, os.listdir('/proc')):
                try:
                    with open(f'/proc/{name}/stat') as stat:
                        parent = int(stat.read().rsplit(')', 1)[1].split()[1])
                    executable = os.readlink(f'/proc/{name}/exe')
                except (OSError, IndexError, ValueError):
                    continue
                if (parent == run.process.pid
                        and os.path.basename(executable) == 'WebKitNetworkProcess'):
                    return int(name)
            return None
        return wait_until(find, what='the network process')

    @staticmethod
    def resume(pid):
        try:
            os.kill(pid, signal.SIGCONT)
        except ProcessLookupError:
            pass

    def stored_item(self, key):
        """The local-storage value on disk as another process reads it right now: None while it
        is not there or the database is locked."""
        pattern = os.path.join(self.desktop.env['XDG_DATA_HOME'], 'com.ostrelpos.desktop',
                               'storage', '**', 'localstorage.sqlite3')
        for path in glob.glob(pattern, recursive=True):
            try:
                with contextlib.closing(sqlite3.connect(f'file:{path}?mode=ro', uri=True,
                                                        timeout=0)) as database:
                    row = database.execute('SELECT value FROM ItemTable WHERE key = ?',
                                           (key,)).fetchone()
            except sqlite3.Error:
                continue
            if row:
                return row[0].decode('utf-16-le')
        return None

    def stop(self, network):
        os.kill(network, signal.SIGSTOP)
        self.addCleanup(self.resume, network)

    def resume_later(self, network, seconds):
        resume = threading.Timer(seconds, self.resume, (network,))
        resume.start()
        self.addCleanup(resume.cancel)

    def stop_with_write_pending(self, run, network, key):
        """Stores a new value under `key` and stops the network process once it holds the value
        but before the value is on disk (a write committed already is tried again); the value."""
        self.addCleanup(self.resume, network)
        for attempt in range(5):
            value = f'open {attempt}'
            run.eval(f'localStorage.setItem("{key}", "{value}"); 0')
            os.kill(network, signal.SIGSTOP)
            if self.stored_item(key) != value:
                return value
            self.resume(network)
        self.fail('each write was on disk before the network process could be stopped')

    def test_cookie_and_local_storage_survive_a_restart(self):
        app = self.serve()
        first = self.launch()
        first.wait_load(start_origin() + '/')
        first.eval('document.cookie = "session=kept; max-age=86400; path=/"; '
                   'localStorage.getItem("drawer"); 0')
        # The write is still on its way to the network process when the window closes: the
        # window waits for it, the program for the network process, and a restart right away
        # finds the value.
        network = self.network_process(first)
        self.stop(network)
        first.eval('localStorage.setItem("drawer", "open"); 0')
        self.resume_later(network, 1.0)
        self.assertEqual(first.close_window(), 0)
        self.assertEqual(self.stored_item('drawer'), 'open')

        second = self.launch()
        second.wait_load(start_origin() + '/')
        self.assertIn('session=kept', second.eval('document.cookie'))
        self.assertEqual(second.eval('localStorage.getItem("drawer")'), 'open')
        self.assertTrue(any('session=kept' in headers.get('Cookie', '')
                            for _, headers in app.requests))
        self.assertEqual(second.close_window(), 0)
        self.assertTrue(os.path.isdir(os.path.join(self.desktop.env['XDG_DATA_HOME'],
                                                   'com.ostrelpos.desktop')))

        # Another identifier has a profile of its own.
        other = self.launch(identifier='com.example.qelto.other')
        other.wait_load(start_origin() + '/')
        self.assertNotIn('session=kept', other.eval('document.cookie'))
        self.assertIsNone(other.eval('localStorage.getItem("drawer")'))
        self.assertEqual(other.close_window(), 0)

    def test_a_write_the_network_process_holds_is_on_disk_at_exit(self):
        self.serve()
        run = self.launch()
        run.wait_load(start_origin() + '/')
        network = self.network_process(run)
        value = self.stop_with_write_pending(run, network, 'drawer')
        # Past the window's wait for the page's writes (2 s), early enough in the program's wait
        # for the network process (3 s more) that a loaded machine still lets it write and end.
        self.resume_later(network, 2.5)
        gone, ended = self.timed_close(run)
        self.assertLess(gone, 0.5)  # the waits happen with no window on screen
        self.assertLess(ended, 2 + 3 + 1)  # the page's writes, the profile, the exit
        self.assertEqual(self.stored_item('drawer'), value)

    def test_a_stuck_network_process_delays_the_exit_a_few_seconds_at_most(self):
        self.serve()
        run = self.launch()
        run.wait_load(start_origin() + '/')
        network = self.network_process(run)
        self.stop_with_write_pending(run, network, 'drawer')
        started = time.monotonic()
        self.assertEqual(run.close_window(), 0)
        self.assertLess(time.monotonic() - started, 10)
        # Once it runs again, the network process ends by itself. Whether it still writes what
        # it held is the engine's affair once the shell has gone (most runs it does, some not).
        self.resume(network)
        wait_until(lambda: process_state(network) in (None, 'Z'), what='the network process')

    def timed_close(self, run):
        """Closes the window as its close button does; the seconds until it was off the screen
        and until the program had ended."""
        window = run.window()
        started = time.monotonic()
        run.command('close')
        while window in self.desktop.visible_windows(run.process.pid):
            self.assertLess(time.monotonic() - started, WAIT, 'the window stays')
            time.sleep(0.02)
        gone = time.monotonic() - started
        self.assertEqual(run.wait_exit(), 0)
        return gone, time.monotonic() - started

    def test_a_page_with_a_shared_worker_closes_at_once_and_keeps_its_last_write(self):
        self.serve({'/': '<!doctype html><title>till</title><script>window.__worker = new Promise('
                         '(done) => { const source = new Blob(["onconnect = (event) =>'
                         ' event.ports[0].postMessage(\'alive\');"], {type: "text/javascript"});'
                         ' const worker = new SharedWorker(URL.createObjectURL(source));'
                         ' worker.port.onmessage = (event) => done(event.data); });</script>'})
        run = self.launch()
        run.wait_load(start_origin() + '/')
        self.assertEqual(run.settle('window.__worker'), {'ok': True, 'value': 'alive'})
        run.eval('localStorage.setItem("drawer", "closed at the end of the day"); 0')
        gone, ended = self.timed_close(run)
        self.assertLess(gone, 0.5)
        # The engine leaves the shared worker's process running, which holds the network process
        # until it is ended: after the wait for the closed page's unload handlers (1 s) and the
        # network process's grace (1.5 s), within the bound for the network process (3 s).
        self.assertLess(ended, 1 + 3 + 0.5)
        self.assertEqual(self.stored_item('drawer'), 'closed at the end of the day')


def main(groups=None):
    """Runs one group of tests; `groups` maps names to test classes (this module's by default),
    so that a file of further groups can reuse this harness: `window_tests.main(globals())`."""
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--app', required=True)
    parser.add_argument('--start', required=True)
    parser.add_argument('--artifacts', required=True)
    parser.add_argument('--linked-window-module', type=int, choices=(0, 1), default=0,
                        help='1: the window module is linked in (sanitizer builds)')
    parser.add_argument('group')
    parser.add_argument('tests', nargs='*')
    ARGS = parser.parse_args()
    for tool in ('Xvfb', 'openbox', 'dbus-daemon', 'xdotool', 'xprop', 'import'):
        if shutil.which(tool) is None:
            print(f'missing {tool}: run scripts/install-deps', file=sys.stderr)
            return 1
    group = (groups or globals())[ARGS.group]
    suite = unittest.TestSuite()
    loader = unittest.TestLoader()
    names = ARGS.tests or loader.getTestCaseNames(group)
    for name in names:
        suite.addTest(group(name))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())
