#!/usr/bin/env python3
"""HTTPS servers on the loopback interface for the Windows probe's TLS tests under Wine.

Usage: tls_loopback_servers.py start FOLDER | stop FOLDER

start makes a certificate authority of the run's own and a server certificate for 127.0.0.1 that
it signs, starts the servers in the background and writes FOLDER/servers.txt once they listen:
  <name> PORT               one line per server below
Each server answers every request with 200 and a two-byte body, and appends a line per TLS
handshake to FOLDER/<name>.log: "done VERSION certificate|none" (whether the client presented a
certificate) or "failed":
  client_certificate        TLS 1.2 or 1.3; asks for a client certificate (optional for the client)
  tls_1_1_only              TLS 1.1 and nothing newer
stop ends the servers started in FOLDER.
"""
import http.server
import os
import signal
import ssl
import subprocess
import sys
import threading


class Answer(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header('Content-Length', '2')
        self.end_headers()
        self.wfile.write(b'ok')

    def log_message(self, *args):
        pass


def make_certificates(folder):
    def openssl(*args):
        subprocess.run(['openssl', *args], check=True, capture_output=True)

    authority_key = os.path.join(folder, 'authority.key')
    authority = os.path.join(folder, 'authority.pem')
    key = os.path.join(folder, 'server.key')
    request = os.path.join(folder, 'server.csr')
    certificate = os.path.join(folder, 'server.pem')
    extensions = os.path.join(folder, 'server.ext')
    openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj',
            '/CN=qelto probe test authority', '-addext', 'basicConstraints=critical,CA:TRUE',
            '-addext', 'keyUsage=critical,keyCertSign,cRLSign',
            '-keyout', authority_key, '-out', authority)
    openssl('req', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=127.0.0.1',
            '-keyout', key, '-out', request)
    with open(extensions, 'w') as file:
        file.write('subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n'
                   'basicConstraints=CA:FALSE\n')
    openssl('x509', '-req', '-in', request, '-CA', authority, '-CAkey', authority_key,
            '-CAcreateserial', '-days', '2', '-extfile', extensions, '-out', certificate)
    return authority, certificate, key


class RecordingServer(http.server.ThreadingHTTPServer):
    """Makes each connection's handshake itself, so that its outcome is recorded."""

    def __init__(self, context, log):
        super().__init__(('127.0.0.1', 0), Answer)
        self.context = context
        self.log = log

    def get_request(self):
        connection, address = self.socket.accept()
        try:
            connection = self.context.wrap_socket(connection, server_side=True)
        except (ssl.SSLError, OSError):
            self.record('failed')
            raise
        presented = 'certificate' if connection.getpeercert(binary_form=True) else 'none'
        self.record(f'done {connection.version()} {presented}')
        return connection, address

    def record(self, line):
        with open(self.log, 'a') as file:
            file.write(line + '\n')


def serve(folder):
    authority, certificate, key = make_certificates(folder)
    servers = {}
    for name in ('client_certificate', 'tls_1_1_only'):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        if name == 'client_certificate':
            context.minimum_version = ssl.TLSVersion.TLSv1_2
            context.verify_mode = ssl.CERT_OPTIONAL  # sends a CertificateRequest
            context.load_verify_locations(authority)
        else:
            context.set_ciphers('DEFAULT:@SECLEVEL=0')  # OpenSSL allows TLS 1.1 only so
            context.minimum_version = ssl.TLSVersion.TLSv1_1
            context.maximum_version = ssl.TLSVersion.TLSv1_1
        server = RecordingServer(context, os.path.join(folder, name + '.log'))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        servers[name] = server.server_address[1]
    listing = os.path.join(folder, 'servers.txt')
    with open(listing + '.part', 'w') as file:
        for name, port in servers.items():
            file.write(f'{name} {port}\n')
    os.replace(listing + '.part', listing)
    signal.sigwait({signal.SIGTERM, signal.SIGINT})


def main():
    action, folder = sys.argv[1], os.path.abspath(sys.argv[2])
    pid_file = os.path.join(folder, 'servers.pid')
    # Servers of an earlier start go first, whether this is a stop or a new start.
    if os.path.exists(pid_file):
        with open(pid_file) as file:
            try:
                os.kill(int(file.read()), signal.SIGTERM)
            except (ProcessLookupError, ValueError):
                pass
        os.remove(pid_file)
    if action == 'stop':
        return 0
    os.makedirs(folder, exist_ok=True)
    for stale in ('servers.txt', 'client_certificate.log', 'tls_1_1_only.log'):
        if os.path.exists(os.path.join(folder, stale)):
            os.remove(os.path.join(folder, stale))
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
    child = os.fork()
    if child == 0:
        os.setsid()
        with open(os.devnull, 'r+') as null:
            for stream in (0, 1, 2):
                os.dup2(null.fileno(), stream)
        serve(folder)
        os._exit(0)
    with open(pid_file, 'w') as file:
        file.write(str(child))
    # The parent returns once the servers listen, so that the tests that need them can start.
    listing = os.path.join(folder, 'servers.txt')
    for _ in range(200):
        if os.path.exists(listing):
            break
        threading.Event().wait(0.05)
    else:
        print('the TLS servers did not start', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
