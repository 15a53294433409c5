#!/usr/bin/env python3
"""Window tests of the bootstrap page's probe: the shell asks the start address itself, so any
HTTP answer opens the hosted application, whatever the server's hardening headers, and network
errors, TLS failures and a hang show the offline screen."""

import http.server
import os
import re
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

import window_tests
from window_tests import BOOTSTRAP, OFFLINE_SHOWN, WAIT, start_origin, start_port, wait_until


class answering_server:
    """Answers every request on the start address's port, the start address itself with
    `status` and `headers` and any other path with 200; records each request's path and headers,
    and when it came. The shell's check gets a body of its own (CHECK_BODY), offered as a file to
    save, which no file may ever hold. With `tls`, serves https with a certificate that nothing trusts. A request for
    which `closes(headers)` holds gets no answer: its connection is closed."""

    def __init__(self, status=200, headers=(), tls=None, closes=lambda headers: False):
        self.requests = []
        self.times = []
        owner = self

        class handler(http.server.BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.1'

            def handle(self):
                try:
                    super().handle()
                except ConnectionResetError:
                    pass  # the check's connection, dropped once its headers were in

            def do_GET(self):
                owner.requests.append((self.path, dict(self.headers)))
                owner.times.append(time.monotonic())
                if closes(self.headers):
                    self.close_connection = True
                    return
                root = self.path == '/'
                answer = status if root else 200
                body = b'' if answer in (204, 304) else (
                    CHECK_BODY if is_shell_probe(self.headers) else
                    b'<!doctype html><title>Hosted</title><p>hosted</p>')
                self.send_response(answer)
                for name, value in headers if root else ():
                    self.send_header(name, value)
                if body == CHECK_BODY:
                    self.send_header('Content-Disposition', 'attachment; filename="start.html"')
                if body:
                    self.send_header('Content-Type', 'text/html')
                    self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                try:
                    self.wfile.write(body)
                except OSError:
                    pass  # as above

            def log_message(self, *args):
                pass

        class server(http.server.ThreadingHTTPServer):
            allow_reuse_address = True
            daemon_threads = True

        self.server = server(('127.0.0.1', start_port()), handler)
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def root_requests(self):
        return [headers for path, headers in self.requests if path == '/']

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def is_shell_probe(headers):
    """The shell's own request, a download of the engine's: it accepts anything, where the web
    view's navigation asks for a document first."""
    return headers.get('Accept') == '*/*'


# Large enough that a download that went on would have written some of it.
CHECK_BODY = b'<!doctype html><p>the check\'s body</p>' + b'-' * (1 << 20)
CHECK_MARK = b"the check's body"


def files_holding(root, text):
    """Every file under `root` whose content holds `text`."""
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            try:
                with open(path, 'rb') as file:
                    if text in file.read():
                        found.append(path)
            except OSError:
                pass  # a socket, or a file that came and went
    return found


NOWHERE = 'http://127.0.0.2:9/sign-in'  # nothing listens there

# (name, status, headers, where the window lands; None: it waits on a sign-in dialog)
ANSWERS = [
    ('CORP same-origin', 200, [('Cross-Origin-Resource-Policy', 'same-origin')], '/'),
    ('CORP same-site', 200, [('Cross-Origin-Resource-Policy', 'same-site')], '/'),
    ('CORP cross-origin', 200, [('Cross-Origin-Resource-Policy', 'cross-origin')], '/'),
    ('COEP', 200, [('Cross-Origin-Embedder-Policy', 'require-corp'),
                   ('Cross-Origin-Opener-Policy', 'same-origin')], '/'),
    ('CORS for another origin', 200, [('Access-Control-Allow-Origin', 'https://other.example'),
                                      ('Vary', 'Origin')], '/'),
    ('X-Frame-Options', 200, [('X-Frame-Options', 'DENY')], '/'),
    ('CSP', 200, [('Content-Security-Policy', "default-src 'none'; frame-ancestors 'none'")], '/'),
    ('all at once', 200, [('Cross-Origin-Resource-Policy', 'same-origin'),
                          ('Cross-Origin-Embedder-Policy', 'require-corp'),
                          ('X-Frame-Options', 'DENY'),
                          ('Content-Security-Policy', "default-src 'none'")], '/'),
    ('204 with no body', 204, [], None),
    ('404', 404, [], '/'),
    ('503', 503, [], '/'),
    ('401 with a challenge', 401, [('WWW-Authenticate', 'Basic realm="till"')], None),
    ('302 to a page that answers', 302, [('Location', '/signed-in')], '/signed-in'),
]


class probe(window_tests.window_test):
    def serve_answers(self, status=200, headers=(), tls=None, **options):
        server = answering_server(status, headers, tls, **options)
        self.addCleanup(server.stop)
        return server

    def test_any_http_answer_opens_the_hosted_app_whatever_its_headers(self):
        for name, status, headers, lands in ANSWERS:
            with self.subTest(name):
                server = self.serve_answers(status, headers)
                run = self.launch()
                # The shell's probe first, then the bootstrap page's navigation to the start
                # address: the web view's own request.
                navigated = wait_until(
                    lambda: [h for h in server.root_requests() if not is_shell_probe(h)],
                    what='the navigation to the start address')
                requests = server.root_requests()
                self.assertTrue(is_shell_probe(requests[0]), requests[0])
                # The check made while the window opened answered the page's first ask: one
                # probe only.
                self.assertEqual(sum(map(is_shell_probe, requests)), 1, requests)
                # The check speaks as the web view does, product token included.
                self.assertEqual(requests[0].get('User-Agent'), navigated[0].get('User-Agent'))
                self.assertRegex(requests[0].get('User-Agent', ''), r' Ostrel/[0-9][^ ]*$')
                if lands:
                    run.wait_load(start_origin() + lands)
                # The check's download saved nothing and was no download of the user's.
                self.assertEqual(files_holding(self.desktop.root, CHECK_MARK), [])
                self.assertFalse(os.path.exists(os.path.join(self.desktop.env['HOME'],
                                                             'Downloads')))
                run.stop()
                server.stop()

    def test_no_answer_shows_the_offline_screen(self):
        certificate = self.untrusted_certificate()
        for name, start, server_options, requests in [
                ('refused connection', None, None, 0),
                ('TLS certificate nothing trusts',
                 f'https://127.0.0.1:{start_port()}', {'tls': certificate}, 0),
                # The check follows a redirect, as the page's navigation would.
                ('a redirect to where nothing listens', None,
                 {'status': 302, 'headers': [('Location', NOWHERE)]}, 1)]:
            with self.subTest(name):
                server = self.serve_answers(**server_options) if server_options else None
                run = self.launch(start=start)
                run.wait_load(BOOTSTRAP)
                wait_until(lambda: run.eval(OFFLINE_SHOWN), what='the offline screen')
                self.assertEqual(run.location(), BOOTSTRAP)
                if server:
                    # The handshake failed (no request), or the check alone asked.
                    self.assertEqual(len(server.requests), requests, server.requests)
                    server.stop()
                run.stop()

    def test_closing_the_window_stops_a_check_that_waits(self):
        hanging = window_tests.hanging_server()
        self.addCleanup(hanging.stop)
        run = self.launch()
        run.wait_load(BOOTSTRAP)
        wait_until(lambda: hanging.connections, what='the check')
        time.sleep(0.5)
        # The waiting check would hold the network session, and the close waits for its
        # process (3 s at most) before the program ends.
        closed = time.monotonic()
        self.assertEqual(run.close_window(), 0)
        self.assertLess(time.monotonic() - closed, 2.5)

    def untrusted_certificate(self):
        key = os.path.join(self.desktop.root, 'key.pem')
        certificate = os.path.join(self.desktop.root, 'certificate.pem')
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1',
                        '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
                        '-keyout', key, '-out', certificate], check=True,
                       capture_output=True, timeout=WAIT)
        return certificate, key

    def test_every_later_ask_is_a_fresh_check_and_only_built_in_pages_may_ask(self):
        run = self.launch()
        run.wait_load(BOOTSTRAP)
        wait_until(lambda: run.eval(OFFLINE_SHOWN), what='the offline screen')
        # The server comes up: "Try again" asks again, and the shell checks again (the first
        # check's "unreachable" is not reused).
        server = self.serve_answers(200, [('Cross-Origin-Resource-Policy', 'same-origin')])
        since = run.mark()
        run.click('retry')
        run.wait_load(start_origin() + '/', since)
        probes = sum(map(is_shell_probe, server.root_requests()))
        self.assertEqual(probes, 1)

        # The hosted application cannot make the shell ask anything for it.
        outcome = run.settle('fetch("qelto://qelto.localhost/probe", {cache: "no-store"})'
                             '.then((answer) => answer.status)')
        if outcome['ok']:
            self.assertNotIn(outcome['value'], (204, 503))
        time.sleep(0.5)
        self.assertEqual(sum(map(is_shell_probe, server.root_requests())), probes)

    def test_a_check_that_answers_and_a_page_load_that_fails_settle_on_the_offline_screen(self):
        # As a filter that treats the two clients differently would: the shell's check is
        # answered, the page's own request gets its connection closed.
        answer_pages = threading.Event()
        server = self.serve_answers(200, [], closes=lambda headers: not (
            is_shell_probe(headers) or answer_pages.is_set()))

        def checks():
            return sum(map(is_shell_probe, server.root_requests()))

        def pages():
            return len(server.root_requests()) - checks()

        run = self.launch()
        run.wait_load(BOOTSTRAP)
        started = time.monotonic()
        time.sleep(20)
        # The check got its answer and the page's load failed once: the window came back to the
        # offline screen and stays there, where a bounce would have asked hundreds of times.
        in_20_s = [headers for at, (_, headers) in zip(server.times, server.requests)
                   if at < started + 20]
        self.assertLessEqual(len(in_20_s), 8, [is_shell_probe(h) for h in in_20_s])
        self.assertEqual(run.location(), BOOTSTRAP)
        self.assertTrue(run.eval(OFFLINE_SHOWN))

        # "Try again" and the online event still check the start address (no hold is left), go
        # to it, fail, and settle on the offline screen again.
        for name, action in [('Try again', lambda: run.click('retry')),
                             ('online', lambda: run.eval(
                                 'window.dispatchEvent(new Event("online")); 0'))]:
            with self.subTest(name):
                checks_before, pages_before = checks(), pages()
                since = run.mark()
                action()
                wait_until(lambda: checks() > checks_before, what='a check of the start address')
                wait_until(lambda: pages() > pages_before, what="the page's own request")
                run.wait_load(BOOTSTRAP, since)
                wait_until(lambda: run.eval(OFFLINE_SHOWN), what='the offline screen')

        # The server answers the page too: the screen's own retry (every 15 s) opens the app.
        answer_pages.set()
        since = run.mark()
        run.wait_line(re.escape('load ' + start_origin() + '/'), since, timeout=WAIT + 15)


if __name__ == '__main__':
    sys.exit(window_tests.main(globals()))
