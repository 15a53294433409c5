"""What the start-up and memory benchmarks share: the programs' process trees and their memory,
the screen watched from outside, and a trusted local https stand-in for the hosted application.

Nothing here reaches into the programs under test: paint and key presses are seen on the X
server's screen (screen_probe), memory is read from /proc.
"""

import array
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tests', 'linux'))
import window_tests  # noqa: E402,F401  (the desktop: Xvfb, openbox, private D-Bus, XDG folders)

# Points inside a 1280x820 window wherever the window manager places it on the 1600x1000 screen:
# the middle, inside the stand-in pages' 600x400 mark, and a point right of the middle that the
# offline screen's centred column never covers.
MIDDLE = (800, 510)
BESIDE_MIDDLE = (1250, 510)
MIB = 1024 * 1024
NAMESPACE_FLAG = 'QELTO_BENCH_PRIVATE_MOUNTS'
SYSTEM_BUNDLE = '/etc/ssl/certs/ca-certificates.crt'  # what GnuTLS reads as the system trust


class measurement_failed(Exception):
    """A figure that could not be measured."""


def descendants(root_pid):
    """`root_pid` and every process below it."""
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as stat:
                parent = int(stat.read().rsplit(')', 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, pending = [], [root_pid]
    while pending:
        pid = pending.pop()
        found.append(pid)
        pending.extend(children.get(pid, []))
    return found


def is_running(pid):
    """Whether the process exists and has not ended (a zombie has)."""
    try:
        with open(f'/proc/{pid}/stat') as stat:
            return stat.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except (OSError, IndexError):
        return False


def rollup_bytes(pid, field):
    """One field of /proc/PID/smaps_rollup ('Pss', 'Anonymous', ...) in bytes, or 0 for a
    process that is gone."""
    try:
        with open(f'/proc/{pid}/smaps_rollup') as rollup:
            for line in rollup:
                if line.startswith(field + ':'):
                    return int(line.split()[1]) * 1024
    except (OSError, ValueError):
        pass
    return 0


def process_pss(pid):
    """Proportional set size in bytes, or 0 for a process that is gone."""
    return rollup_bytes(pid, 'Pss')




def process_name(pid):
    try:
        with open(f'/proc/{pid}/comm') as comm:
            return comm.read().strip()
    except OSError:
        return '?'


def tree_memory(root_pid):
    """(total PSS, [(name, PSS)]) over the process tree."""
    parts = [(process_name(pid), process_pss(pid)) for pid in descendants(root_pid)]
    return sum(pss for _, pss in parts), parts


def process_kind(name):
    """The engine's processes by kind; anything else under the program is 'other'."""
    if name.startswith('WebKitWebProces'):
        return 'web'
    if name.startswith('WebKitNetwork'):
        return 'network'
    return 'other'


def by_kind(parts):
    """{'UI': bytes, 'web': ..., 'network': ..., 'other': ...} of a tree's parts, whose first
    part is the program's own (UI) process."""
    kinds = dict.fromkeys(('UI', 'web', 'network', 'other'), 0)
    for index, (name, size) in enumerate(parts):
        kinds['UI' if index == 0 else process_kind(name)] += size
    return kinds


def anonymous_by_kind(root_pid):
    """The tree's anonymous resident bytes (heaps, the script engine's heap) by kind of process,
    as by_kind: memory that other programs on the machine cannot share, so that their coming and
    going does not move it, read as cheaply as PSS."""
    return by_kind([(process_name(pid), rollup_bytes(pid, 'Anonymous'))
                    for pid in descendants(root_pid)])


def process_mappings(pid):
    """(private dirty bytes of anonymous memory and the heap, {file name: resident bytes}) of one
    process, from /proc/PID/smaps; (0, {}) for a process that is gone."""
    anonymous, files = 0, {}
    heap, name = False, None
    try:
        with open(f'/proc/{pid}/smaps') as smaps:
            for line in smaps:
                fields = line.split()
                if not fields[0].endswith(':'):
                    path = fields[5] if len(fields) > 5 else ''
                    heap = path in ('', '[heap]')
                    name = os.path.basename(path) if path and not path.startswith('[') else None
                elif fields[0] == 'Private_Dirty:' and heap:
                    anonymous += int(fields[1]) * 1024
                elif fields[0] == 'Rss:' and name is not None:
                    files[name] = files.get(name, 0) + int(fields[1]) * 1024
    except (OSError, ValueError, IndexError):
        return 0, {}
    return anonymous, files


PAGE_SIZE = os.sysconf('SC_PAGE_SIZE')
FRAME_MASK = (1 << 55) - 1
PRESENT = 1 << 63


def resident_frames(pid):
    """The physical frames of every resident page of the process (from /proc/PID/pagemap, whose
    frame numbers only root can read), or None when they cannot be read."""
    found = set()
    try:
        with open(f'/proc/{pid}/smaps') as smaps, open(f'/proc/{pid}/pagemap', 'rb') as pagemap:
            start = end = 0
            for line in smaps:
                head = line.split(' ', 1)[0]
                if not head.endswith(':'):
                    low, high = head.split('-')
                    start, end = int(low, 16), int(high, 16)
                elif head == 'Rss:' and line.split()[1] != '0':
                    pagemap.seek(start // PAGE_SIZE * 8)
                    entries = array.array('Q')
                    entries.frombytes(pagemap.read((end - start) // PAGE_SIZE * 8))
                    found.update(entry & FRAME_MASK for entry in entries if entry & PRESENT)
    except (OSError, ValueError):
        return None
    if found == {0}:  # frame numbers hidden: not root
        return None
    return found


def tree_footprint(root_pid):
    """(bytes, [(name, bytes)]): the tree's resident pages, each physical page counted once
    however many of the tree's processes map it, or (None, []) without access to the frames.

    Unlike PSS, this does not depend on what else runs on the machine: PSS divides a shared
    page among every process that maps it, so a program's PSS falls when other programs
    using the same libraries run (another benchmark contender, other WebKit programs) and
    rises when they end."""
    everything, parts = set(), []
    for pid in descendants(root_pid):
        frames = resident_frames(pid)
        if frames is None:
            if os.path.exists(f'/proc/{pid}'):
                return None, []
            continue
        everything |= frames
        parts.append((process_name(pid), len(frames) * PAGE_SIZE))
    return len(everything) * PAGE_SIZE, parts


def process_started(pid):
    """When the process began, on the time.monotonic() clock (to the kernel's clock tick), or
    None for a process that is gone."""
    try:
        with open(f'/proc/{pid}/stat') as stat:
            ticks = int(stat.read().rsplit(')', 1)[1].split()[19])
    except (OSError, IndexError, ValueError):
        return None
    since_boot = ticks / os.sysconf('SC_CLK_TCK')
    return since_boot - (time.clock_gettime(time.CLOCK_BOOTTIME) - time.monotonic())


def processor_time(pid):
    """(the main thread's, all its threads') processor time of a process in seconds, from the
    scheduler's count in nanoseconds (/proc/PID/task/TID/schedstat); threads that have ended are
    not in it, and a process that is gone gives (0, 0)."""
    main = total = 0
    try:
        threads = os.listdir(f'/proc/{pid}/task')
    except OSError:
        return 0.0, 0.0
    for thread in threads:
        try:
            with open(f'/proc/{pid}/task/{thread}/schedstat') as stat:
                ran = int(stat.read().split()[0])
        except (OSError, IndexError, ValueError):
            continue
        total += ran
        if thread == str(pid):
            main = ran
    return main / 1e9, total / 1e9


def web_process_count(parts):
    return sum(1 for name, _ in parts if name.startswith('WebKitWebProces'))


class screen:
    """The screen probe on one desktop's X server."""

    def __init__(self, probe, env, point=MIDDLE):
        self.x, self.y = point
        self.last_seen = None
        self.process = subprocess.Popen([probe], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)

    def ask(self, line):
        self.process.stdin.write(line + '\n')
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        if not answer:
            raise RuntimeError('the screen probe ended')
        return answer

    def wait_colour(self, colour, timeout):
        """The monotonic time at which the point showed `colour`, or None (then `last_seen` is
        the colour the point showed last)."""
        answer = self.ask(f'wait {self.x} {self.y} {colour} {int(timeout * 1000)}')
        if answer.startswith('at '):
            return float(answer.split()[1])
        self.last_seen = answer.split()[-1]
        return None

    def key_to_colour(self, key, colour, timeout):
        """Milliseconds from pressing `key` until the point shows `colour`, or None."""
        answer = self.ask(f'key {key} {self.x} {self.y} {colour} '
                          f'{int(timeout * 1000)}')
        if answer.startswith('error'):
            raise RuntimeError(answer)
        return float(answer.split()[1]) if answer.startswith('took ') else None

    def colour(self):
        return self.ask(f'pixel {self.x} {self.y}').split()[1]

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


class launched:
    """One program under test, started now; its standard error kept for the report."""

    def __init__(self, command, env):
        self.command = command
        self.errors = tempfile.TemporaryFile()
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.errors)

    def error_text(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors='replace')[-2000:]

    def stop(self, limit=20.0):
        """Ends the program with its whole tree and waits until every process of it is gone.
        Its web and network processes would end with their pipes, but under load they outlive
        the program by seconds: the next run would then start beside them, sharing their data
        folders, the processor and the memory figures."""
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGSTOP)  # it starts no further process
        tree = descendants(self.process.pid)
        self.process.kill()
        self.process.wait()
        for pid in tree[1:]:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + limit
        while any(is_running(pid) for pid in tree[1:]):
            if time.monotonic() > deadline:
                raise RuntimeError(f'{self.command[0]}: processes of its tree still run '
                                   f'{limit:.0f} s after it was killed')
            time.sleep(0.02)


class memory_sampler:
    """Samples the tree's PSS in the background; the peak, and the tree at the last sample."""

    def __init__(self, pid, interval=0.05):
        self.pid, self.interval = pid, interval
        self.peak = 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stopping.is_set():
            self.peak = max(self.peak, tree_memory(self.pid)[0])
            self.stopping.wait(self.interval)

    def stop(self):
        self.stopping.set()
        self.thread.join()


X11_SOCKETS = '/tmp/.X11-unix'


def enter_private_mounts():
    """Runs this script again in a mount namespace of its own, so that what it mounts (a trust
    store holding the benchmark's certificate authority, a folder of X sockets) is seen by its
    programs alone and goes when it ends. Root gets a plain mount namespace; another user maps
    itself to root in a user namespace."""
    if os.environ.get(NAMESPACE_FLAG) == '1':
        return
    unshare = shutil.which('unshare')
    if unshare is None:
        raise RuntimeError('unshare (util-linux) is needed for a private trust store')
    flags = ['--mount', '--propagation', 'private']
    if os.geteuid() != 0:
        flags = ['--map-root-user'] + flags
    env = dict(os.environ, **{NAMESPACE_FLAG: '1'})
    os.execve(unshare, [unshare] + flags + ['--', sys.executable] + sys.argv, env)


def private_x11_sockets():
    """A folder of X socket files of this mount namespace's own, so that the desktops' X servers
    keep theirs. The engine's web process runs in a network namespace of its own, where the
    display's socket file is its only way to the X server (the abstract socket stays behind).
    Every X server starting on a display number unlinks that file before it binds its own: one
    in another network namespace, or one starting while the last server there is ending, takes
    the file away from a desktop that still runs, its next web process cannot open the display,
    and the program under test ends without a paint. The abstract sockets, still shared, keep
    display numbers apart."""
    if os.environ.get(NAMESPACE_FLAG) != '1':
        raise RuntimeError('private_x11_sockets needs enter_private_mounts() first')
    os.makedirs(X11_SOCKETS, mode=0o1777, exist_ok=True)
    subprocess.run(['mount', '-t', 'tmpfs', '-o', 'mode=1777,size=1m', 'tmpfs', X11_SOCKETS],
                   check=True)


class trusted_certificate:
    """A throwaway certificate authority and a certificate for 127.0.0.1 and 127.0.0.2 (the
    stand-in's frame of another site) signed by it; the system
    trust store, with the authority added, mounted over the real one in this mount namespace."""

    def __init__(self):
        if os.environ.get(NAMESPACE_FLAG) != '1':
            raise RuntimeError('trusted_certificate needs enter_private_mounts() first')
        self.folder = tempfile.mkdtemp(prefix='qelto-bench-ca-')
        self.key = os.path.join(self.folder, 'server.key')
        self.cert = os.path.join(self.folder, 'server.crt')
        ca_key, ca_cert = (os.path.join(self.folder, name) for name in ('ca.key', 'ca.crt'))
        extensions = os.path.join(self.folder, 'server.ext')
        with open(extensions, 'w') as text:
            text.write('basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n'
                       'extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,IP:127.0.0.2\n')
        ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes']
        run = lambda *command: subprocess.run(command, check=True, capture_output=True)  # noqa
        run('openssl', 'req', '-x509', *ec, '-keyout', ca_key, '-out', ca_cert, '-days', '2',
            '-subj', '/CN=qelto benchmark CA', '-addext', 'basicConstraints=critical,CA:TRUE',
            '-addext', 'keyUsage=critical,keyCertSign')
        request = os.path.join(self.folder, 'server.csr')
        run('openssl', 'req', *ec, '-keyout', self.key, '-out', request, '-subj', '/CN=127.0.0.1')
        run('openssl', 'x509', '-req', '-in', request, '-CA', ca_cert, '-CAkey', ca_key,
            '-CAcreateserial', '-out', self.cert, '-days', '2', '-extfile', extensions)
        bundle = os.path.join(self.folder, 'ca-certificates.crt')
        with open(bundle, 'wb') as out:
            if os.path.exists(SYSTEM_BUNDLE):
                with open(SYSTEM_BUNDLE, 'rb') as system:
                    out.write(system.read())
            with open(ca_cert, 'rb') as ours:
                out.write(b'\n' + ours.read())
        if not os.path.exists(SYSTEM_BUNDLE):
            os.makedirs(os.path.dirname(SYSTEM_BUNDLE), exist_ok=True)
            open(SYSTEM_BUNDLE, 'a').close()
        subprocess.run(['mount', '--bind', bundle, SYSTEM_BUNDLE], check=True)

    def close(self):
        subprocess.run(['umount', SYSTEM_BUNDLE], check=False)
        shutil.rmtree(self.folder, ignore_errors=True)


class stand_in:
    """standin.py on the start address's port: the hosted application over https."""

    def __init__(self, certificate, port, delay_ms, home='plain'):
        with socket.socket() as probe:
            if probe.connect_ex(('127.0.0.1', port)) == 0:
                raise RuntimeError(f'the start address\'s port {port} is taken: is another '
                                   'benchmark run using this build folder?')
        self.requests = []
        self.frame_requests = []  # (path, TLS version, time) of each request for the frame
        self.connections = 0
        self.events = []  # (kind, the line's fields after the kind), as they came
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, 'standin.py'), '--cert', certificate.cert,
             '--key', certificate.key, '--port', str(port), '--delay-ms', str(delay_ms),
             '--home', home],
            stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != 'ready':
            raise RuntimeError('the https stand-in did not start')
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            kind, *fields = line.split()
            self.events.append((kind, fields))
            if kind == 'request':
                self.requests.append(fields)
            elif kind == 'connection':
                self.connections += 1
            elif kind == 'frame':
                self.frame_requests.append(fields)

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
