#!/usr/bin/env python3
"""Tests of the Debian package as built: its files and control data, what lintian,
desktop-file-validate and appstreamcli say about it, and the installed program itself.

The package is installed into a scratch root with dpkg-deb (the machine's own dpkg database and
folders stay as they were) after its dependencies are checked against the installed packages,
and the program is started from that root under Xvfb with openbox, a private D-Bus session and
private XDG folders.
"""

import argparse
import functools
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import toolkit  # noqa: E402
import virtual_display  # noqa: E402
import waiting  # noqa: E402

ARGS = None
WAIT = 30.0


def run(command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


wait_until = functools.partial(waiting.wait_until, timeout=WAIT)


def extracted():
    """The package unpacked into a fresh scratch root (removed at exit)."""
    root = tempfile.mkdtemp(prefix='qelto-deb-root-')
    run(['dpkg-deb', '-x', ARGS.deb, root])
    return root


class contents(unittest.TestCase):
    def expected(self):
        identifier, program = ARGS.identifier, ARGS.executable
        private = f'usr/lib/{ARGS.multiarch}/{ARGS.package}'
        files = {
            f'{private}/{program}': 'rwxr-xr-x',
            f'usr/share/applications/{identifier}.desktop': 'rw-r--r--',
            f'usr/share/metainfo/{identifier}.metainfo.xml': 'rw-r--r--',
            f'usr/share/man/man1/{program}.1.gz': 'rw-r--r--',
            f'usr/share/doc/{ARGS.package}/copyright': 'rw-r--r--',
            f'usr/share/doc/{ARGS.package}/changelog.gz': 'rw-r--r--',
        }
        # The modules that the build puts beside the executable, in the same places.
        self.assertIn('libqelto_window_gtk.so', ARGS.module)
        for module in ARGS.module:
            files[f'{private}/{module}'] = 'rw-r--r--'
        for size in ('32x32', '128x128', '256x256'):
            files[f'usr/share/icons/hicolor/{size}/apps/{identifier}.png'] = 'rw-r--r--'
        files[f'usr/share/icons/hicolor/scalable/apps/{identifier}.svg'] = 'rw-r--r--'
        if ARGS.autostart:
            files[f'etc/xdg/autostart/{identifier}.desktop'] = 'rw-r--r--'
        links = {f'usr/bin/{program}': f'../lib/{ARGS.multiarch}/{ARGS.package}/{program}'}
        return files, links

    def test_files_links_and_owners(self):
        files, links = self.expected()
        seen_files, seen_links = {}, {}
        for line in run(['dpkg-deb', '-c', ARGS.deb]).splitlines():
            mode, owner, _size, _date, _time, path, *rest = line.split()
            path = path.removeprefix('./')
            self.assertEqual(owner, 'root/root', line)
            if mode.startswith('d'):
                self.assertEqual(mode, 'drwxr-xr-x', line)
            elif mode.startswith('l'):
                self.assertEqual(rest[0], '->', line)
                seen_links[path] = rest[1]
            else:
                seen_files[path] = mode[1:]
        self.assertEqual(seen_files, files)
        self.assertEqual(seen_links, links)

    def test_control_data(self):
        control = run(['dpkg-deb', '-f', ARGS.deb])
        fields = dict(re.findall(r'^(\S+): (.*)$', control, re.M))
        self.assertEqual(fields['Package'], ARGS.package)
        self.assertEqual(fields['Version'], ARGS.version)
        self.assertEqual(fields['Architecture'], run(['dpkg', '--print-architecture']).strip())
        self.assertTrue(re.fullmatch(r'.+ <[^@\s]+@[^@\s]+>', fields['Maintainer']), fields)
        # Computed by dpkg-shlibdeps from the executable and the window module, with versions.
        depends = [item.strip() for item in fields['Depends'].split(',')]
        names = {item.split()[0] for item in depends}
        for library in ('libc6', 'libgtk-4-1', 'libwebkitgtk-6.0-4', 'libsoup-3.0-0',
                        'libbrotli1', 'libstdc++6'):
            self.assertIn(library, names)
        # GLib's library package is libglib2.0-0t64 from Debian 13 (64-bit time_t).
        self.assertTrue(names & {'libglib2.0-0', 'libglib2.0-0t64'}, names)
        self.assertTrue(any('(>=' in item for item in depends), depends)
        # No maintainer scripts or triggers: nothing lives in an ldconfig folder. The autostart
        # entry, under /etc, is a conffile.
        with tempfile.TemporaryDirectory() as control_dir:
            run(['dpkg-deb', '-e', ARGS.deb, control_dir])
            if ARGS.autostart:
                self.assertEqual(sorted(os.listdir(control_dir)),
                                 ['conffiles', 'control', 'md5sums'])
                with open(os.path.join(control_dir, 'conffiles')) as file:
                    self.assertEqual(file.read(),
                                     f'/etc/xdg/autostart/{ARGS.identifier}.desktop\n')
            else:
                self.assertEqual(sorted(os.listdir(control_dir)), ['control', 'md5sums'])

    def test_hardened_binaries(self):
        root = extracted()
        self.addCleanup(shutil.rmtree, root)
        private = os.path.join(root, f'usr/lib/{ARGS.multiarch}/{ARGS.package}')
        for name in (ARGS.executable, *ARGS.module):
            path = os.path.join(private, name)
            dynamic = run(['readelf', '--dynamic', '--wide', path])
            headers = run(['readelf', '--program-headers', '--wide', path])
            self.assertIn('GNU_RELRO', headers, name)
            self.assertRegex(dynamic, r'\(FLAGS\)\s+BIND_NOW', name)
            self.assertNotIn('RUNPATH', dynamic, name)
            self.assertNotIn('RPATH', dynamic, name)
            self.assertNotIn('.debug_info', run(['readelf', '--sections', '--wide', path]), name)
        symbols = run(['readelf', '--dyn-syms', '--wide', os.path.join(private, ARGS.executable)])
        self.assertIn('__stack_chk_fail', symbols)
        self.assertRegex(symbols, r'__\w+_chk@')  # fortified libc calls


class checks(unittest.TestCase):
    def test_lintian_reports_no_errors_and_no_warnings(self):
        result = subprocess.run(['lintian', '--fail-on', 'error,warning', '--tag-display-limit',
                                 '0', ARGS.deb], capture_output=True, text=True)
        tags = [line for line in result.stdout.splitlines() if re.match(r'^[EW]: ', line)]
        self.assertEqual(tags, [], result.stdout)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_desktop_entry_and_metainfo_validate(self):
        root = extracted()
        self.addCleanup(shutil.rmtree, root)
        entry = os.path.join(root, f'usr/share/applications/{ARGS.identifier}.desktop')
        result = subprocess.run(['desktop-file-validate', entry], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ''))
        with open(entry) as file:
            keys = dict(line.split('=', 1) for line in file.read().splitlines() if '=' in line)
        self.assertEqual(keys['Version'], '1.4')
        self.assertEqual(keys['Exec'], ARGS.executable)
        self.assertEqual(keys['StartupWMClass'], ARGS.executable)
        self.assertEqual(keys['Icon'], ARGS.identifier)
        self.assertTrue(keys['Comment'] and keys['Keywords'].endswith(';'), keys)
        autostart = os.path.join(root, f'etc/xdg/autostart/{ARGS.identifier}.desktop')
        self.assertEqual(os.path.exists(autostart), ARGS.autostart)
        if ARGS.autostart:
            result = subprocess.run(['desktop-file-validate', autostart], capture_output=True,
                                    text=True)
            self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ''))
            with open(autostart) as file:
                started = dict(line.split('=', 1) for line in file.read().splitlines()
                               if '=' in line)
            for key in ('Type', 'Name', 'Exec', 'Icon', 'Terminal'):
                self.assertEqual(started[key], keys[key], key)
            self.assertNotIn('Hidden', started)
        metainfo = os.path.join(root, f'usr/share/metainfo/{ARGS.identifier}.metainfo.xml')
        result = subprocess.run(['appstreamcli', 'validate', '--no-net', '--pedantic',
                                 '--no-color', metainfo], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r'^[EWIP]: ', result.stdout)

    def test_man_page_renders_without_warnings(self):
        root = extracted()
        self.addCleanup(shutil.rmtree, root)
        page = os.path.join(root, f'usr/share/man/man1/{ARGS.executable}.1.gz')
        result = subprocess.run(['man', '--warnings', '-E', 'UTF-8', '-l', page],
                                capture_output=True, text=True,
                                env={**os.environ, 'MANWIDTH': '80', 'MAN_KEEP_FORMATTING': ''})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, '')
        self.assertRegex(result.stdout, rf'NAME\s+{re.escape(ARGS.executable)} - ')


class installed(unittest.TestCase):
    """The package in a scratch root: its dependencies hold, and the program started from its
    installed path shows its window, loads its module from the private folder and ends with
    status 0 when the window is closed."""

    def check_dependencies(self):
        depends = run(['dpkg-deb', '-f', ARGS.deb, 'Depends'])
        for item in depends.split(','):
            alternatives = [alternative.strip() for alternative in item.split('|')]
            if not any(self.installed(alternative) for alternative in alternatives):
                self.fail(f'dependency not satisfied on this machine: {item.strip()}')

    @staticmethod
    def installed(relation):
        match = re.fullmatch(r'(\S+)(?: \((<<|<=|=|>=|>>) (\S+)\))?', relation)
        name, operator, version = match.groups()
        result = subprocess.run(['dpkg-query', '-W', '-f', '${Status}\t${Version}', name],
                                capture_output=True, text=True)
        if result.returncode != 0 or not result.stdout.startswith('install ok installed'):
            return False
        if operator is None:
            return True
        names = {'<<': 'lt', '<=': 'le', '=': 'eq', '>=': 'ge', '>>': 'gt'}
        have = result.stdout.split('\t')[1]
        return subprocess.run(['dpkg', '--compare-versions', have, names[operator],
                               version]).returncode == 0

    def start_desktop(self, root):
        processes = []
        self.addCleanup(lambda: [process.kill() for process in reversed(processes)])
        server, display = virtual_display.start_xvfb()
        processes.append(server)
        self.assertTrue(display, 'Xvfb did not start')
        home = os.path.join(root, 'home')
        env = {'PATH': '/usr/bin:/bin', 'DISPLAY': ':' + display, 'HOME': home,
               'XDG_DATA_HOME': os.path.join(home, 'data'),
               'XDG_CACHE_HOME': os.path.join(home, 'cache'),
               'XDG_CONFIG_HOME': os.path.join(home, 'config'),
               'XDG_RUNTIME_DIR': os.path.join(home, 'runtime'), 'GDK_BACKEND': 'x11',
               'GSETTINGS_BACKEND': 'memory', 'NO_AT_BRIDGE': '1', 'GTK_A11Y': 'none',
               'LANG': 'C.UTF-8', **toolkit.without_gl()}
        os.makedirs(env['XDG_RUNTIME_DIR'], mode=0o700)
        bus_config = os.path.join(root, 'session-bus.conf')
        with open(bus_config, 'w') as config:
            config.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration'
                         ' 1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/'
                         'busconfig.dtd">\n<busconfig><type>session</type>'
                         f'<listen>unix:dir={root}</listen><auth>EXTERNAL</auth>'
                         '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                         '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n')
        bus = subprocess.Popen(['dbus-daemon', f'--config-file={bus_config}', '--nofork',
                                '--print-address=1'], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, env=env)
        processes.append(bus)
        env['DBUS_SESSION_BUS_ADDRESS'] = bus.stdout.readline().strip()
        window_manager_log = open(os.path.join(root, 'openbox.log'), 'w')
        self.addCleanup(window_manager_log.close)
        processes.append(subprocess.Popen(['openbox', '--sm-disable'], env=env,
                                          stdout=window_manager_log, stderr=window_manager_log))
        try:
            wait_until(lambda: '_NET_SUPPORTING_WM_CHECK(WINDOW)' in run(
                ['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], env=env), 'the window manager')
        except AssertionError as error:
            with open(window_manager_log.name) as log:
                raise AssertionError(f'{error}; openbox said: {log.read()!r}') from None
        return env

    def test_installed_program_shows_its_window(self):
        self.check_dependencies()
        root = extracted()
        self.addCleanup(shutil.rmtree, root, True)
        env = self.start_desktop(root)
        if ARGS.autostart:
            # Started as the session starts the autostart entry at sign-in: its Exec line, the
            # commands folder on the PATH.
            with open(os.path.join(root, f'etc/xdg/autostart/{ARGS.identifier}.desktop')) as file:
                command = re.search(r'^Exec=(.*)$', file.read(), re.M).group(1).split()
            env['PATH'] = os.path.join(root, 'usr/bin') + ':' + env['PATH']
        else:
            command = [os.path.join(root, 'usr/bin', ARGS.executable)]
        program = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: program.poll() is None and program.kill())

        def main_window():
            found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid',
                                    str(program.pid), '--name', f'^{ARGS.product}$'],
                                   capture_output=True, text=True, env=env).stdout.split()
            return found[0] if found else None

        window = wait_until(main_window, 'the main window')
        # What the desktop entry's StartupWMClass has to match.
        self.assertIn(f'WM_CLASS(STRING) = "{ARGS.executable}", "{ARGS.executable}"',
                      run(['xprop', '-id', window, 'WM_CLASS'], env=env))
        geometry = run(['xwininfo', '-id', window], env=env)
        self.assertIn('Width: 1280', geometry)
        self.assertIn('Height: 820', geometry)
        with open(f'/proc/{program.pid}/maps') as maps:
            mapped = maps.read()
        private = os.path.join(root, f'usr/lib/{ARGS.multiarch}/{ARGS.package}')
        self.assertIn(os.path.join(private, 'libqelto_window_gtk.so'), mapped)
        self.assertTrue(os.path.isdir(os.path.join(env['XDG_DATA_HOME'], ARGS.identifier)))

        # The offline screen (the start address is out of reach here) is painted: the window
        # holds more than its background colour.
        def colours():
            shot = os.path.join(ARGS.artifacts, 'installed-window.png')
            run(['import', '-window', window, shot], env=env)
            return int(run([toolkit.convert(), shot, '-format', '%k', 'info:'])) > 16

        os.makedirs(ARGS.artifacts, exist_ok=True)
        wait_until(colours, 'the page to paint')

        # A second start (the sign-in's while the program already runs, or any other) hands
        # over and ends with status 0; no second window opens.
        second = subprocess.run(command, env=env, capture_output=True, text=True, timeout=WAIT)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(main_window(), window)
        windows = run(['xdotool', 'search', '--onlyvisible', '--name', f'^{ARGS.product}$'],
                      env=env).split()
        self.assertEqual(windows, [window])

        # Alt+F4 through the window manager: the close request of a real desktop.
        run(['xdotool', 'windowactivate', '--sync', window], env=env)
        run(['xdotool', 'key', '--clearmodifiers', 'alt+F4'], env=env)
        try:
            status = program.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            shown = run(['xdotool', 'search', '--onlyvisible', '--name', f'^{ARGS.product}$'],
                        env=env).split()
            self.fail('the program did not end after its window was closed (its window is '
                      f'{"still" if window in shown else "no longer"} on the screen)')
        self.assertEqual(status, 0, program.stderr.read())


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ('deb', 'package', 'version', 'identifier', 'executable', 'product',
                   'multiarch', 'artifacts'):
        parser.add_argument('--' + option, required=True)
    parser.add_argument('--module', action='append', default=[],
                        help='a module the build puts beside the executable (path relative to it)')
    parser.add_argument('--autostart', action='store_true',
                        help='the package holds the XDG autostart entry')
    parser.add_argument('group', choices=('contents', 'checks', 'installed'))
    ARGS, rest = parser.parse_known_args()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(globals()[ARGS.group])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == '__main__':
    main()
