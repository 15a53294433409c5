#!/usr/bin/env python3
"""Window tests of the web platform that the shell gives the hosted application on Linux: what
WebView2 gives a hosted application by default, in the real engine under Xvfb."""

import http.server
import json
import os
import shutil
import ssl
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_tests  # noqa: E402
import toolkit  # noqa: E402
import waiting  # noqa: E402
from window_tests import WAIT, start_origin, start_port, wait_until  # noqa: E402

ISOLATED = {'Cross-Origin-Opener-Policy': 'same-origin',
            'Cross-Origin-Embedder-Policy': 'require-corp'}


class fixture_server:
    """The hosted application as fixed files with their own headers: path -> (content type,
    body as text or bytes, headers). Other paths are a plain page. On the start address's port,
    or on a port of its own (`port` 0), over TLS with `context`; counts its connections."""

    def __init__(self, files, host='127.0.0.1', port=None, context=None):
        self.files = files
        self.connections = 0
        owner = self

        class handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path = urllib.parse.urlsplit(self.path).path
                kind, body, headers = owner.files.get(
                    path, ('text/html', f'<title>{path}</title>', {}))
                data = body if isinstance(body, bytes) else body.encode()
                self.send_response(200)
                self.send_header('Content-Type', kind if isinstance(body, bytes)
                                 else kind + '; charset=utf-8')
                self.send_header('Content-Length', str(len(data)))
                self.send_header('Cache-Control', 'no-store')
                for name, value in headers.items():
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        class server(http.server.ThreadingHTTPServer):
            allow_reuse_address = True
            daemon_threads = True

            def get_request(self):
                accepted = super().get_request()
                owner.connections += 1
                return accepted

        self.server = server((host, start_port() if port is None else port), handler)
        if context:
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def widget(run, name):
    """The window's widget of that name, as the probe reports it."""
    ident, since = run.command('widget', name)
    fields = run.wait_line(f'widget {ident} .*', since).split(' ', 7)
    return {'visible': fields[2] == '1', 'x': int(fields[3]), 'y': int(fields[4]),
            'width': int(fields[5]), 'height': int(fields[6]), 'text': fields[7]}


def click_widget(run, name):
    """A real mouse click (through the X server) in the middle of the widget. Each widget clicked
    here goes once it takes the click (a bar's button, a dialog's button); a bar that is still
    sliding in, or a dialog not yet laid out, may miss the first click, so it is clicked again."""
    def gone():
        if run.process.poll() is not None:
            return True  # the click closed the window
        try:
            return not widget(run, name)['visible']
        except (AssertionError, OSError):  # no answer: the program was ending
            return run.process.poll() is not None

    for _ in range(5):
        if run.process.poll() is not None:
            return
        box = wait_until(lambda: (lambda found: found if found['visible'] and found['width'] > 0
                                  and found['height'] > 0 else None)(widget(run, name)),
                         what=f'{name} shown and laid out')
        subprocess.run(['xdotool', 'mousemove', '--window', str(run.window()),
                        str(box['x'] + box['width'] // 2), str(box['y'] + box['height'] // 2),
                        'click', '1'], env=run.session.env, check=True, timeout=WAIT)
        try:
            waiting.wait_until(gone, timeout=2, interval=0.1, what=f'{name} to go')
            return
        except AssertionError:
            continue
    raise AssertionError(f'{name} did not take a click')


class web_platform_test(window_tests.window_test):
    def serve_files(self, files, host='127.0.0.1', **options):
        server = fixture_server(files, host, **options)
        self.addCleanup(server.stop)
        return server

    def open_page(self, path='/'):
        run = self.launch()
        run.wait_load(start_origin() + path)
        return run

    def go(self, run, path):
        since = run.mark()
        run.eval(f'location.href = "{path}"; 0')
        run.wait_load(start_origin() + path, since)


# --- SharedArrayBuffer ------------------------------------------------------------------------

# What a worker sees; asked to, it tries to hand the page shared WebAssembly memory of its own.
WORKER = """
const seen = [typeof SharedArrayBuffer, self.crossOriginIsolated];
onmessage = (event) => {
  if (event.data === 'share') self.__share();
  else postMessage(seen);
};
onconnect = (event) => { event.ports[0].postMessage(seen); };
self.__share = () => {
  try {
    postMessage(new WebAssembly.Memory({initial: 1, maximum: 1, shared: true}).buffer);
  } catch (error) { postMessage('refused ' + error.name); }
};
postMessage(seen);
"""
PAGE = """<!doctype html><title>memory</title><iframe src="/frame"></iframe><script>
window.__dedicated = new Promise((done) => {
  const worker = new Worker('/worker.js');
  worker.onmessage = (event) => { done(event.data); worker.onmessage = null; };
});
window.__shared = new Promise((done) => {
  const worker = new SharedWorker('/worker.js');
  worker.port.onmessage = (event) => done(event.data);
});
</script>"""
# Whether a window (the page's, or its frame's) can hand shared WebAssembly memory to a worker of
# its own, and whether such a worker can hand its own to the window.
SHARING = """((scope, toString = Object.prototype.toString) => Promise.all([
  new Promise((done) => {
    let memory;
    try {
      memory = new scope.WebAssembly.Memory({initial: 1, maximum: 1, shared: true});
    } catch (error) { return done('refused ' + error.name); }
    try { new scope.Worker('/worker.js').postMessage(memory.buffer); } catch (error) {
      return done('refused ' + error.name);
    }
    done('posted');
  }),
  new Promise((done) => {
    const worker = new scope.Worker('/worker.js');
    worker.onmessage = (event) => {
      if (typeof event.data === 'string') done(event.data);
      else if (!Array.isArray(event.data)) done('received ' + toString.call(event.data));
    };
    worker.onmessageerror = () => done('refused messageerror');
    worker.postMessage('share');
  })]))(SCOPE)"""
SEEN = '[typeof SharedArrayBuffer, self.crossOriginIsolated]'
FRAME_SEEN = '[typeof frames[0].SharedArrayBuffer, frames[0].crossOriginIsolated]'


class shared_memory(web_platform_test):
    def setUp(self):
        super().setUp()
        self.serve_files({
            '/': ('text/html', PAGE, ISOLATED),
            '/frame': ('text/html', '<title>frame</title>', ISOLATED),
            '/worker.js': ('text/javascript', WORKER, ISOLATED),
            '/plain': ('text/html', PAGE, {}),
        })

    @toolkit.expected_failure_if(toolkit.webkit() >= (2, 52))
    def test_no_page_frame_or_worker_shares_memory_isolated_or_not(self):
        """The engine's shared memory is on for a whole web process or off, and a process is not
        told when it starts whether it will hold an isolated document: so it is off everywhere.
        Isolated documents are still reported as isolated. Known fault of WebKitGTK 2.52
        (Debian 13) with the switch left off: isolated pages share memory, and so does a plain
        page's dedicated worker of an isolated script, which also calls itself isolated."""
        run = self.open_page()
        for path, isolated in (('/', True), ('/plain', False), ('/', True)):
            with self.subTest(path=path, isolated=isolated):
                if run.location() != start_origin() + path:
                    self.go(run, path)
                seen = {
                    'page': run.eval(SEEN),
                    'frame': run.eval(FRAME_SEEN),
                    'dedicated worker': run.settle('window.__dedicated')['value'],
                    'shared worker': run.settle('window.__shared.then((seen) => seen[0])')['value'],
                }
                for scope in ('window', 'frames[0]'):
                    sharing = run.settle(SHARING.replace('SCOPE', scope))
                    seen['sharing from ' + scope] = sharing['value']
                refused = ['refused DataCloneError'] * 2
                self.assertEqual(seen, {
                    'page': ['undefined', isolated],
                    'frame': ['undefined', isolated],
                    'dedicated worker': ['undefined', isolated],
                    'shared worker': 'undefined',
                    'sharing from window': refused,
                    'sharing from frames[0]': refused,
                })


# --- storage ----------------------------------------------------------------------------------

STORAGE_PAGE = """<!doctype html><title>storage</title><script>
window.__write = async (text) => {
  const root = await navigator.storage.getDirectory();
  const folder = await root.getDirectoryHandle('till', {create: true});
  const file = await folder.getFileHandle('sale.txt', {create: true});
  const stream = await file.createWritable();
  await stream.write(text);
  await stream.close();
  return 'written';
};
window.__read = async () => {
  const root = await navigator.storage.getDirectory();
  const folder = await root.getDirectoryHandle('till');
  return (await (await folder.getFileHandle('sale.txt')).getFile()).text();
};
</script>"""


class storage(web_platform_test):
    def test_storage_api_and_private_files_survive_a_restart(self):
        self.serve_files({'/': ('text/html', STORAGE_PAGE, {})})
        run = self.open_page()
        estimate = run.settle('navigator.storage.estimate()')
        self.assertTrue(estimate['ok'], estimate)
        self.assertGreater(estimate['value']['quota'], 0)
        for call in ('persisted()', 'persist()'):
            answer = run.settle('navigator.storage.' + call)
            self.assertTrue(answer['ok'], answer)
            self.assertIsInstance(answer['value'], bool)
        self.assertEqual(run.settle('window.__write("sale 42: 3 items")'),
                         {'ok': True, 'value': 'written'})
        self.assertEqual(run.close_window(), 0)

        run = self.open_page()
        self.assertEqual(run.settle('window.__read()'), {'ok': True, 'value': 'sale 42: 3 items'})
        usage = run.settle('navigator.storage.estimate().then((e) => e.usage)')
        self.assertGreater(usage['value'], 0)


# A till's database as sqlite-wasm keeps it, in the storage the library's own checks pick in a
# worker: its "opfs" file system, else its pool of sync access handles; where neither works, the
# page's local storage ("kvvfs").
SQLITE_DIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'node_modules',
                           '@sqlite.org', 'sqlite-wasm', 'dist')
SQLITE_RECORD = """export function record(db, sale) {
  try {
    db.exec('CREATE TABLE IF NOT EXISTS sales(text)');
    db.exec({sql: 'INSERT INTO sales VALUES (?)', bind: [sale]});
    return db.selectValues('SELECT text FROM sales ORDER BY rowid');
  } finally {
    db.close();
  }
}
"""
SQLITE_WORKER = """import sqlite3InitModule from '/sqlite/index.mjs';
import {record} from '/record.mjs';
const seen = {handle: typeof FileSystemFileHandle?.prototype.createSyncAccessHandle};
try {
  const sqlite3 = await sqlite3InitModule();
  if ('opfs' in sqlite3) {
    seen.storage = 'opfs';
    seen.rows = record(new sqlite3.oo1.OpfsDb('/sales.sqlite3'), location.hash.slice(1));
  } else {
    try {
      const pool = await sqlite3.installOpfsSAHPoolVfs();
      seen.storage = 'opfs-sahpool';
      seen.rows = record(new pool.OpfsSAHPoolDb('/sales.sqlite3'), location.hash.slice(1));
    } catch (error) {
      seen.storage = null;
      seen.pool = error.name;
    }
  }
} catch (error) {
  seen.error = String(error.message);
}
postMessage(seen);
"""
SQLITE_PAGE = """<!doctype html><title>sales</title><script type="module">
import sqlite3InitModule from '/sqlite/index.mjs';
import {record} from '/record.mjs';
window.__sale = async (sale) => {
  const worker = new Worker('/worker.mjs#' + sale, {type: 'module'});
  const seen = await new Promise((done) => { worker.onmessage = (event) => done(event.data); });
  worker.terminate();
  if (seen.storage === null && !seen.error) {
    const sqlite3 = await sqlite3InitModule();
    seen.storage = 'kvvfs';
    seen.rows = record(new sqlite3.oo1.JsStorageDb('local'), sale);
  }
  return seen;
};
</script>"""


class storage_library(web_platform_test):
    def test_sqlite_wasm_picks_a_storage_that_works_and_its_rows_survive_a_restart(self):
        if not os.path.isdir(SQLITE_DIST):
            self.skipTest('no @sqlite.org/sqlite-wasm in node_modules: run scripts/install-deps')
        files = {'/': ('text/html', SQLITE_PAGE, ISOLATED),
                 '/worker.mjs': ('text/javascript', SQLITE_WORKER, ISOLATED),
                 '/record.mjs': ('text/javascript', SQLITE_RECORD, ISOLATED)}
        for name, kind in (('index.mjs', 'text/javascript'), ('sqlite3.wasm', 'application/wasm'),
                           ('sqlite3-opfs-async-proxy.js', 'text/javascript')):
            with open(os.path.join(SQLITE_DIST, name), 'rb') as source:
                files['/sqlite/' + name] = (kind, source.read(), ISOLATED)
        self.serve_files(files)
        rows = []
        for sale in ('sale 41', 'sale 42'):  # the second after a restart
            rows.append(sale)
            run = self.open_page()
            self.assertEqual(run.eval('crossOriginIsolated'), True)
            seen = run.settle(f'window.__sale("{sale}")')
            self.assertEqual(run.close_window(), 0)
            # The engine has the call for sync access handles but refuses to open one, at once:
            # the library's checks see that and fall back to a storage that works.
            self.assertEqual(seen, {'ok': True, 'value': {
                'handle': 'function', 'storage': 'kvvfs', 'pool': 'NotSupportedError',
                'rows': rows}})


# --- permissions ------------------------------------------------------------------------------

PERMISSION_PAGE = """<!doctype html><title>permissions</title>
<iframe id="outside" src="http://127.0.0.2:{port}/frame"></iframe><script>
window.__position = () => new Promise((done) => navigator.geolocation.getCurrentPosition(
  () => done('position'), (error) => done('error ' + error.code)));
window.__query = (name) => navigator.permissions.query({{name}}).then((status) => status.state);
</script>"""
# A frame of an origin that the navigation policy refuses.
OUTSIDE_FRAME = """<!doctype html><title>outside</title><script>
window.onmessage = async (event) => {
  const answers = {};
  answers.query = await navigator.permissions.query({name: 'geolocation'}).then(
    (status) => status.state, (error) => 'error ' + error.name);
  answers.notification = await Notification.requestPermission();
  answers.position = await new Promise((done) => navigator.geolocation.getCurrentPosition(
    () => done('position'), (error) => done('error ' + error.code)));
  parent.postMessage(answers, '*');
};
</script>"""
PROMPT = 'qelto-permission-bar'
QUESTION = 'qelto-permission-question'


class permissions(web_platform_test):
    def setUp(self):
        super().setUp()
        page = PERMISSION_PAGE.format(port=start_port())
        self.serve_files({'/': ('text/html', page, {})})
        self.serve_files({'/frame': ('text/html', OUTSIDE_FRAME, {})}, host='127.0.0.2')
        self.settings_file = os.path.join(self.desktop.env['XDG_DATA_HOME'],
                                          'com.ostrelpos.desktop', 'site-settings.json')

    def question(self, run):
        return wait_until(lambda: (lambda box: box if box['visible'] else None)(
            widget(run, QUESTION)), what='the question')['text']

    def start_request(self, run, expression):
        run.eval('window.__answer = undefined; Promise.resolve(' + expression +
                 ').then((value) => { window.__answer = value; }); 0')

    def answer(self, run):
        return wait_until(lambda: run.eval('window.__answer ?? null'), what='the answer')

    def test_asked_once_in_the_window_and_remembered_across_restarts(self):
        run = self.open_page()
        self.assertEqual(run.eval('Notification.permission'), 'default')
        self.assertEqual(run.settle('window.__query("notifications")')['value'], 'prompt')
        self.start_request(run, 'Notification.requestPermission()')
        self.assertEqual(self.question(run), f'{start_origin()} wants to show notifications')
        time.sleep(0.3)  # the frame with the bar
        self.desktop.screenshot(run.window(), os.path.join(window_tests.ARGS.artifacts, 'permission.png'))
        click_widget(run, 'qelto-permission-allow')
        self.assertEqual(self.answer(run), 'granted')
        self.assertFalse(widget(run, PROMPT)['visible'])
        self.assertEqual(run.eval('Notification.permission'), 'granted')
        self.assertEqual(run.settle('window.__query("notifications")')['value'], 'granted')

        self.start_request(run, 'window.__position()')
        self.assertEqual(self.question(run), f'{start_origin()} wants to know your location')
        click_widget(run, 'qelto-permission-block')
        self.assertEqual(self.answer(run), 'error 1')  # PERMISSION_DENIED
        self.assertEqual(run.settle('window.__query("geolocation")')['value'], 'denied')
        self.assertEqual(run.close_window(), 0)

        with open(self.settings_file) as stored:
            answers = json.load(stored)['permissions'][start_origin()]
        self.assertEqual(answers, {'notifications': 'allow', 'geolocation': 'block'})

        run = self.open_page()
        self.assertEqual(run.eval('Notification.permission'), 'granted')
        self.assertEqual(run.settle('Notification.requestPermission()')['value'], 'granted')
        self.assertEqual(run.settle('window.__position()')['value'], 'error 1')
        self.assertEqual(run.settle('window.__query("geolocation")')['value'], 'denied')
        self.assertFalse(widget(run, PROMPT)['visible'])

    def test_a_notification_names_the_product_and_its_click_brings_the_window_forward(self):
        server = subprocess.Popen(
            ['/usr/bin/python3', os.path.join(os.path.dirname(__file__),
                                              'notification_server.py')],
            env=self.desktop.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(server.wait)
        self.addCleanup(server.kill)
        self.assertEqual(server.stdout.readline().strip(), 'ready')
        run = self.open_page()
        self.start_request(run, 'Notification.requestPermission()')
        self.question(run)
        click_widget(run, 'qelto-permission-allow')
        self.assertEqual(self.answer(run), 'granted')
        run.eval('window.__clicked = false; new Notification("New online order", {body: "Table 4"})'
                 '.onclick = () => { window.__clicked = true; }; 0')
        shown = json.loads(server.stdout.readline())
        self.assertEqual((shown['app_name'], shown['summary'], shown['body']),
                         ('Ostrel', 'New online order', 'Table 4'))
        subprocess.run(['xdotool', 'windowminimize', '--sync', str(run.window())],
                       env=self.desktop.env, check=True, timeout=WAIT)
        wait_until(lambda: run.state()['minimized'], what='the window minimised')
        server.stdin.write(f'click {shown["id"]}\n')
        server.stdin.flush()
        wait_until(lambda: not run.state()['minimized'], what='the window in front')
        self.assertTrue(run.eval('window.__clicked'))

    def test_a_refused_origin_is_denied_without_a_question(self):
        run = self.open_page()
        wait_until(lambda: run.eval('document.getElementById("outside").contentWindow.length'
                                    ' === 0 && window.frames[0] !== undefined'), what='the frame')
        run.eval('window.__answer = undefined; window.onmessage = (event) => {'
                 ' window.__answer = event.data; }; frames[0].postMessage("ask", "*"); 0')
        answers = self.answer(run)
        self.assertEqual(answers, {'query': 'denied', 'notification': 'denied',
                                   'position': 'error 1'})
        self.assertFalse(widget(run, PROMPT)['visible'])
        self.assertEqual(run.settle('window.__query("geolocation")')['value'], 'prompt')

    def test_a_damaged_settings_file_is_set_aside(self):
        os.makedirs(os.path.dirname(self.settings_file))
        with open(self.settings_file, 'w') as damaged:
            damaged.write('{"version":1,"permissions":{"' + start_origin() + '":{"geolocation":')
        run = self.open_page()
        self.assertEqual(run.settle('window.__query("geolocation")')['value'], 'prompt')
        with open(self.settings_file + '.damaged') as kept:
            self.assertIn('geolocation', kept.read())
        self.assertFalse(os.path.exists(self.settings_file))


# --- local device services ---------------------------------------------------------------------

# A secure hosted page that asks a device service on loopback (a receipt printer's agent) by
# plain http, by name and by address, and by https; its title is what each answered.
DEVICE_PAGE = """<!doctype html><title>asking</title><script>
(async () => {{
  const seen = {{}};
  for (const address of ['http://127.0.0.1:{port}/', 'http://localhost:{port}/',
                         'https://localhost:{tls_port}/']) {{
    try {{ seen[address.split(':')[0] + ' ' + address.split('/')[2].split(':')[0]] =
           await (await fetch(address)).text(); }}
    catch (error) {{ seen[address.split(':')[0] + ' ' + address.split('/')[2].split(':')[0]] =
           error.name; }}
  }}
  document.title = JSON.stringify(seen);
}})();
</script>"""
# The engine's switches that let a secure page load plain http: mixed content run and shown,
# and not upgraded to https first.
MIXED_CONTENT = ['AllowRunningOfInsecureContent', 'AllowDisplayOfInsecureContent',
                 '-UpgradeMixedContent']


class device_services(web_platform_test):
    # The engine's own rule, in a web view without the shell: a secure page reaches a service on
    # loopback over https, never over plain http, unless the page may load plain http from
    # anywhere (the mixed-content switches are for every address, loopback or not). The shell
    # lets the hosted application reach no plain-http service of its own accord.
    def test_what_the_engine_lets_a_secure_page_reach_on_loopback(self):
        if shutil.which('openssl') is None:
            self.skipTest('no openssl for the test certificate: run scripts/install-deps')
        key, certificate = (os.path.join(self.desktop.root, name)
                            for name in ('key.pem', 'cert.pem'))
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout',
                        key, '-out', certificate, '-days', '1', '-subj', '/CN=localhost'],
                       check=True, capture_output=True, timeout=WAIT)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        # A device's local service answering anyone, over http and over https.
        service = {'/': ('text/plain', 'ready', {'Access-Control-Allow-Origin': '*'})}
        plain = self.serve_files(service, port=0)
        secure = self.serve_files(service, port=0, context=context)
        page = DEVICE_PAGE.format(port=plain.port, tls_port=secure.port)
        hosted = self.serve_files({'/': ('text/html', page, {})}, port=0, context=context)
        program = os.path.join(os.path.dirname(window_tests.ARGS.app), 'bare_window')
        refused = {'http 127.0.0.1': 'TypeError', 'http localhost': 'TypeError',
                   'https localhost': 'ready'}
        cases = [
            ([], refused, 0),
            # WebKitGTK 2.52 (Debian 13) refuses plain http to loopback even with these.
            (MIXED_CONTENT, {'http 127.0.0.1': 'ready', 'http localhost': 'ready',
                             'https localhost': 'ready'}, 2) if toolkit.webkit() < (2, 52)
            else (MIXED_CONTENT, refused, 0),
        ]
        for features, answers, connections in cases:
            with self.subTest(features):
                plain.connections = 0
                bare = subprocess.Popen([program, f'https://127.0.0.1:{hosted.port}/'] + features,
                                        env=self.desktop.env, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
                self.addCleanup(bare.wait)
                self.addCleanup(bare.kill)
                limit = threading.Timer(WAIT, bare.kill)
                limit.start()
                title = next((line for line in bare.stdout if line.startswith('title {')), None)
                limit.cancel()
                bare.kill()
                self.assertIsNotNone(title, 'the page did not finish')
                self.assertEqual(json.loads(title[len('title '):]), answers)
                self.assertEqual(plain.connections, connections)


# --- leaving with unsaved work -----------------------------------------------------------------

SALE = """<!doctype html><title>sale</title><input id="item" value="coffee"><script>
window.onbeforeunload = (event) => {
  if (!window.__unsaved) return;
  event.preventDefault();
  event.returnValue = 'unsaved';
};
</script>"""
STUCK = """<!doctype html><title>stuck</title><script>
window.onbeforeunload = () => { for (;;) {} };
</script>"""


class leaving(web_platform_test):
    def setUp(self):
        super().setUp()
        self.serve_files({'/': ('text/html', SALE, {}), '/stuck': ('text/html', STUCK, {})})

    def ask_to_close(self, run):
        run.command('close')
        return wait_until(lambda: (lambda box: box if box['visible'] else None)(
            widget(run, 'Stay on Page')), what="the engine's confirmation")

    def test_stay_keeps_the_window_and_leave_closes_it(self):
        run = self.open_page()
        run.click('item')  # the page may ask only once the user has used it
        run.eval('window.__unsaved = true; 0')
        self.ask_to_close(run)
        time.sleep(0.3)
        self.desktop.screenshot(run.window(), os.path.join(window_tests.ARGS.artifacts,
                                                           'leave-confirmation.png'))
        click_widget(run, 'Stay on Page')
        time.sleep(window_tests.WAIT / 4)  # longer than the time a page has to answer
        self.assertIsNone(run.process.poll())
        self.assertEqual(run.eval('document.getElementById("item").value'), 'coffee')

        self.ask_to_close(run)
        click_widget(run, 'Leave Page')
        self.assertEqual(run.wait_exit(), 0)

    def test_a_page_with_nothing_unsaved_closes_at_once(self):
        # With a handler that lets the window go, and without any (the engine lets it go at
        # once, inside the close request).
        for path in ('/', '/plain'):
            run = self.open_page()
            if path == '/':
                run.click('item')
            else:
                self.go(run, path)
            started = time.monotonic()
            self.assertEqual(run.close_window(), 0)
            self.assertLess(time.monotonic() - started, 3.5)

    def test_a_page_that_never_answers_keeps_the_window_a_few_seconds_at_most(self):
        run = self.open_page()
        self.go(run, '/stuck')
        started = time.monotonic()
        self.assertEqual(run.close_window(), 0)
        self.assertLess(time.monotonic() - started, 4 + 2 + 3.5)  # answer, writes, profile


# --- dropped files ------------------------------------------------------------------------------

DROP_PAGE = """<!doctype html><title>drop</title><body style="margin: 0; height: 100vh"><script>
document.body.addEventListener('dragover', (event) => event.preventDefault());
document.body.addEventListener('drop', async (event) => {
  event.preventDefault();
  const files = [...event.dataTransfer.files];
  window.__drop = {types: [...event.dataTransfer.types], names: files.map((file) => file.name),
                   text: files.length ? await files[0].text() : null};
});
</script></body>"""


class dropping(web_platform_test):
    # WebKitGTK 2.50's GTK 4 drop target hands the page the drop's text/uri-list, which since the
    # engine's fix for CVE-2025-13947 no longer yields file names by itself, and sets none of its
    # own: the files never reach the page. The shell cannot add them to the engine's drop. This
    # test fails until the engine is mended; it passing is the sign to drop this marker.
    @unittest.expectedFailure
    def test_a_file_dragged_from_another_program_reaches_the_page(self):
        self.serve_files({'/': ('text/html', DROP_PAGE, {})})
        run = self.open_page()
        dropped = os.path.join(self.desktop.root, 'order.csv')
        with open(dropped, 'w') as out:
            out.write('sku,qty\n42,3\n')
        source = subprocess.Popen(
            ['/usr/bin/python3', os.path.join(os.path.dirname(__file__), 'drag_source.py'),
             dropped], env=self.desktop.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            text=True)
        self.addCleanup(source.wait)
        self.addCleanup(source.kill)
        self.assertEqual(source.stdout.readline().strip(), 'ready')
        source_window = wait_until(lambda: self.desktop.visible_windows(source.pid),
                                   what='the source window')[0]
        env = self.desktop.env
        subprocess.run(['xdotool', 'windowmove', '--sync', str(source_window), '1300', '100'],
                       env=env, check=True, timeout=WAIT)
        subprocess.run(['xdotool', 'windowmove', '--sync', str(run.window()), '0', '0'], env=env,
                       check=True, timeout=WAIT)
        # A real drag through the X server: press on the source, move over the page, release.
        subprocess.run(['xdotool', 'mousemove', '1400', '200', 'mousedown', '1'], env=env,
                       check=True, timeout=WAIT)
        for x in range(1390, 600, -40):
            subprocess.run(['xdotool', 'mousemove', str(x), '300'], env=env, check=True,
                           timeout=WAIT)
            time.sleep(0.02)
        subprocess.run(['xdotool', 'mouseup', '1'], env=env, check=True, timeout=WAIT)
        drop = wait_until(lambda: run.eval('window.__drop ?? null'), what='the drop')
        self.assertEqual(drop['names'], ['order.csv'])
        self.assertEqual(drop['text'], 'sku,qty\n42,3\n')


# --- screen readers ------------------------------------------------------------------------------

class accessibility(web_platform_test):
    # The engine puts the page's accessibility tree on AT-SPI from its web process, and the window
    # embeds it where the web view stands through GTK's AT-SPI socket. GTK 4.8 has none, and an
    # engine built against it uses none: the tree ends at the web view, so this test fails there.
    @toolkit.expected_failure_if(not toolkit.page_on_at_spi())
    def test_the_offline_screen_reaches_at_spi(self):
        env = dict(self.desktop.env)
        del env['NO_AT_BRIDGE'], env['GTK_A11Y']
        # The accessibility bus of this desktop's session, with its registry.
        bus = subprocess.Popen(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
        self.addCleanup(lambda: (os.killpg(bus.pid, 15), bus.wait()))
        wait_until(lambda: 'unix:' in subprocess.run(
            ['dbus-send', '--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
             'org.a11y.Bus.GetAddress'], env=env, capture_output=True, text=True).stdout,
                   what='the accessibility bus')
        run = self.launch(env=env)
        run.wait_load(window_tests.BOOTSTRAP)
        wait_until(lambda: run.eval(window_tests.OFFLINE_SHOWN), what='the offline screen')
        tree_script = os.path.join(os.path.dirname(__file__), 'accessibility_tree.py')

        def tree():
            listed = subprocess.run(['/usr/bin/python3', tree_script, 'qelto_window_app'],
                                    env=env, capture_output=True, text=True, timeout=WAIT)
            return json.loads(listed.stdout or '[]')

        heading = ('heading', "Can't reach Ostrel")
        nodes = wait_until(lambda: (lambda found: found if heading in [
            (node['role'], node['name']) for node in found] else None)(tree()),
                           what="the page's heading on AT-SPI")
        # Newer AT-SPI names the role "push button" just "button".
        self.assertTrue([node for node in nodes if node['role'] in ('push button', 'button') and
                         node['name'] == 'Try again'], nodes)


# --- the smaller settings -----------------------------------------------------------------------

class page_settings(web_platform_test):
    def test_script_dialogs_are_titled_with_the_product_name(self):
        self.serve_files({})
        run = self.open_page()
        run.eval('setTimeout(() => alert("sale saved"), 0); 0')
        wait_until(lambda: widget(run, 'sale saved')['visible'], what='the alert')
        self.assertTrue(widget(run, 'Ostrel')['visible'])
        self.assertFalse(widget(run, f'JavaScript - {start_origin()}/')['visible'])
        click_widget(run, 'Close')
        wait_until(lambda: not widget(run, 'sale saved')['visible'], what='the alert to go')

    def test_the_zoom_level_is_kept_per_origin_across_restarts(self):
        self.serve_files({})
        run = self.open_page()
        width = run.eval('document.documentElement.clientWidth')
        for _ in range(2):
            subprocess.run(['xdotool', 'windowactivate', '--sync', str(run.window()), 'key',
                            'ctrl+equal'], env=self.desktop.env, check=True, timeout=WAIT)
        # Two steps: 110 %, then 125 %.
        zoomed = wait_until(lambda: (lambda w: w if abs(width / w - 1.25) < 0.02 else None)(
            run.eval('document.documentElement.clientWidth')), what='the zoom')
        self.assertEqual(run.close_window(), 0)

        run = self.open_page()
        wait_until(lambda: run.eval('document.documentElement.clientWidth') == zoomed,
                   what='the kept zoom')
        self.go(run, '/second')  # the same origin, the same level
        self.assertEqual(run.eval('document.documentElement.clientWidth'), zoomed)
        settings_file = os.path.join(self.desktop.env['XDG_DATA_HOME'], 'com.ostrelpos.desktop',
                                     'site-settings.json')
        with open(settings_file) as stored:
            self.assertEqual(json.load(stored)['zoom'], {start_origin(): 1.25})

    def test_a_remembered_zoom_is_in_force_for_the_first_script(self):
        self.serve_files({'/': ('text/html', '<!doctype html><title>width</title><script>'
                                'window.__first = innerWidth;</script>', {})})
        settings_file = os.path.join(self.desktop.env['XDG_DATA_HOME'], 'com.ostrelpos.desktop',
                                     'site-settings.json')
        os.makedirs(os.path.dirname(settings_file))
        with open(settings_file, 'w') as stored:
            json.dump({'version': 1, 'permissions': {}, 'zoom': {start_origin(): 1.25}}, stored)
        run = self.open_page()
        first = run.eval('window.__first')
        self.assertEqual(first, run.eval('innerWidth'))
        # The view's width in pixels is its width at 100 %.
        self.assertAlmostEqual(run.state()['width'] / first, 1.25, delta=0.02)

    def test_misspelt_words_are_marked_in_the_users_language(self):
        self.serve_files({'/': ('text/html', '<!doctype html><title>note</title><textarea id="note"'
                                ' spellcheck="true" style="font: 32px sans-serif; width: 600px;'
                                ' height: 80px; color: #000; background: #fff"></textarea>', {})})
        env = dict(self.desktop.env, LANG='en_US.UTF-8', LANGUAGE='en_US')
        run = self.launch(env=env)
        run.wait_load(start_origin() + '/')
        run.click('note')
        subprocess.run(['xdotool', 'type', '--delay', '20', 'recieve teh order '], env=env,
                       check=True, timeout=WAIT)

        def marked_pixels():
            shot = os.path.join(self.desktop.root, 'note.png')
            self.desktop.screenshot(run.window(), shot)
            pixels = subprocess.run([toolkit.convert(), shot, '-crop', '600x80+8+8', '-fx',
                                     'r > 0.6 && g < 0.35 && b < 0.35 ? 1 : 0', '-format',
                                     '%[fx:mean*w*h]', 'info:'], capture_output=True, text=True,
                                    timeout=WAIT).stdout
            return float(pixels or 0) > 20

        wait_until(marked_pixels, what='the misspelling marks')
        self.desktop.screenshot(run.window(), os.path.join(window_tests.ARGS.artifacts,
                                                           'spelling.png'))

    def test_the_pages_languages_follow_the_locale_and_intl_takes_them(self):
        # (environment, navigator.language, 1234.5 as formatted there); the engine gives
        # navigator.languages the first language only, and Accept-Language all of them.
        cases = [
            ({'LANG': 'C.UTF-8'}, 'en-US', '1,234.5'),
            ({'LANG': 'de_DE.UTF-8', 'LC_ALL': 'POSIX'}, 'en-US', '1,234.5'),
            ({'LANG': 'de_DE.UTF-8'}, 'de-DE', '1.234,5'),
            ({'LANG': 'en_US.UTF-8', 'LANGUAGE': 'nl_NL:sr_RS@latin'}, 'nl-NL', '1.234,5'),
        ]
        app = self.serve()
        for variables, language, formatted in cases:
            with self.subTest(variables):
                asked = len(app.requests)
                run = self.launch(env=dict(self.desktop.env, **variables))
                run.wait_load(start_origin() + '/')
                try:
                    seen = run.eval('[navigator.language, navigator.languages,'
                                    ' new Intl.NumberFormat(navigator.language).format(1234.5)]')
                except AssertionError as error:  # Intl refused the language
                    seen = str(error)
                self.assertEqual(run.close_window(), 0)  # before a failure: one shell at a time
                self.assertEqual(seen, [language, [language], formatted])
                # The page's requests and the shell's checks of the start address, the first of
                # which leaves before the window opens.
                accepted = [headers['Accept-Language'].split(',')[0]
                            for _, headers in app.requests[asked:] if 'Accept-Language' in headers]
                self.assertEqual(set(accepted), {language})

    def test_spell_checking_waits_for_the_hosted_page_and_a_locale_that_names_a_dictionary(self):
        # The engine loads its spelling library into the UI process when the checker starts.
        def spelling_library_loaded(pid):
            with open(f'/proc/{pid}/maps') as maps:
                return 'libhunspell' in maps.read()

        self.serve_files({})
        for locale, starts in (('C', False), ('en_US.UTF-8', True)):
            with self.subTest(locale=locale):
                env = dict(self.desktop.env, LANG=locale, LC_ALL=locale, LANGUAGE='')
                run = self.launch(env=env)
                try:
                    run.wait_load(start_origin() + '/')
                    commits = [line.split(' ', 2) for line in run.lines[:run.mark()]
                               if line.startswith('committed ')]
                    self.assertEqual([(address, on) for _, on, address in commits],
                                     [(window_tests.BOOTSTRAP, '0'), (start_origin() + '/', '0')])
                    if starts:
                        wait_until(lambda: spelling_library_loaded(run.process.pid),
                                   what='the spelling library')
                    else:
                        time.sleep(4)  # past the wait for a page whose load never finishes
                        self.assertFalse(spelling_library_loaded(run.process.pid))
                finally:
                    run.stop()  # the next launch is a first instance again

    def test_the_user_agent_names_the_product_after_the_engine(self):
        self.serve_files({})
        run = self.open_page()
        agent = run.eval('navigator.userAgent')
        self.assertRegex(agent, r'^Mozilla/5\.0 .* AppleWebKit/[0-9.]+ .* Ostrel/[0-9][^ ]*$')


# --- the close of the window ------------------------------------------------------------------

class close(web_platform_test):
    def test_a_normal_close_leaves_no_handler_behind(self):
        self.serve_files({})
        run = self.open_page()
        self.go(run, '/second')  # reports of the web context after the first page
        self.assertEqual(run.close_window(), 0)
        faults = [line for line in run.stderr
                  if 'CRITICAL' in line or 'assertion' in line or 'multiple times' in line]
        self.assertEqual(faults, [])


if __name__ == '__main__':
    sys.exit(window_tests.main(globals()))
