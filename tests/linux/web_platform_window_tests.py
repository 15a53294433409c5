#!/usr/bin/env python3
"""Window tests of the web platform that the shell gives the hosted application on Linux: what
WebView2 gives a hosted application by default, in the real engine under Xvfb."""

import http.server
import json
import os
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
    body, headers). Other paths are a plain page."""

    def __init__(self, files, host='127.0.0.1'):
        self.files = files
        owner = self

        class handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path = urllib.parse.urlsplit(self.path).path
                kind, body, headers = owner.files.get(
                    path, ('text/html', f'<title>{path}</title>', {}))
                data = body.encode()
                self.send_response(200)
                self.send_header('Content-Type', kind + '; charset=utf-8')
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

        self.server = server((host, start_port()), handler)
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
    def serve_files(self, files, host='127.0.0.1'):
        server = fixture_server(files, host)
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

# What a worker sees, and whether memory it is handed is shared with the page (it adds 5 to the
# first element with Atomics, and the page reads the result).
WORKER = """
const seen = [typeof SharedArrayBuffer, self.crossOriginIsolated];
onmessage = (event) => {
  if (event.data instanceof Int32Array) Atomics.add(event.data, 0, 5);
  postMessage(seen);
};
onconnect = (event) => { event.ports[0].postMessage(seen); };
postMessage(seen);
"""
PAGE = """<!doctype html><title>memory</title><iframe src="/frame"></iframe><script>
window.__dedicated = new Promise((done) => {
  const worker = new Worker('/worker.js');
  worker.onmessage = (event) => { done(event.data); worker.onmessage = null; };
  window.__worker = worker;
});
window.__shared = new Promise((done) => {
  const worker = new SharedWorker('/worker.js');
  worker.port.onmessage = (event) => done(event.data);
});
window.__shared_add = () => new Promise((done) => {
  const cells = new Int32Array(new SharedArrayBuffer(4));
  window.__worker.onmessage = () => done(Atomics.load(cells, 0));
  window.__worker.postMessage(cells);
});
</script>"""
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

    def test_isolated_documents_and_their_workers_have_it_and_others_do_not(self):
        run = self.open_page()
        for _ in range(2):  # as opened, and again after a plain page in the same window
            self.assertEqual(run.eval(SEEN), ['function', True])
            self.assertEqual(run.eval(FRAME_SEEN), ['function', True])
            self.assertEqual(run.settle('window.__dedicated'), {'ok': True,
                                                                'value': ['function', True]})
            # The engine runs shared workers in a process of their own, which it does not count
            # as cross-origin isolated.
            self.assertEqual(run.settle('window.__shared.then((seen) => seen[0])'),
                             {'ok': True, 'value': 'function'})
            # Real shared memory: the worker's change shows in the page's own buffer.
            self.assertEqual(run.settle('window.__shared_add()'), {'ok': True, 'value': 5})

            self.go(run, '/plain')
            self.assertEqual(run.eval(SEEN), ['undefined', False])
            self.assertEqual(run.eval(FRAME_SEEN), ['undefined', False])
            self.assertEqual(run.eval('"SharedArrayBuffer" in globalThis'), False)
            self.go(run, '/')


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
