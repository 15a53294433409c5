#!/usr/bin/env python3
"""Tests of the per-user Windows installer under Wine, on the real executable.

Every group runs in the prefix and on the X server of the package_wine fixture. The installers
that a group needs beside the one the build made (a newer version, a signed one) come from the
same build script with the build's own options. installer_probe.exe reads the installer's pages
and presses its buttons.
"""

import argparse
import functools
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import waiting  # noqa: E402
import wine_prefix  # noqa: E402

ARGS = None
OPTIONS = {}
WAIT = 60.0
UNINSTALL = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'
RUN = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
WEBVIEW2_CLIENT = r'HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'


def session_env():
    # No menu entries or icons for the shortcuts: winemenubuilder would write them into the
    # desktop's own folders.
    env = dict(os.environ, WINEDEBUG='-all',
               WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d')
    with open(os.environ['WINEPREFIX'].rstrip('/') + '.session/display') as display:
        env['DISPLAY'] = display.read().strip()
    return env


def wine(*arguments, check=True, timeout=WAIT):
    # Output through files, not pipes: a wineserver that this call starts keeps the handles it
    # inherited open for as long as it runs.
    with tempfile.TemporaryFile() as output, tempfile.TemporaryFile() as errors:
        result = subprocess.run([ARGS.wine_run, *wine_prefix.direct(arguments)],
                                stdout=output, stderr=errors, timeout=timeout,
                                stdin=subprocess.DEVNULL, env=session_env())
        output.seek(0)
        errors.seek(0)
        text = output.read().decode('utf-8', 'replace').replace('\r', '')
        if check and result.returncode != 0:
            raise AssertionError(f'wine {arguments}: status {result.returncode}: {text}'
                                 f'{errors.read().decode("utf-8", "replace")}')
    return result.returncode, text


def unix_path(windows_path):
    return wine('winepath', '-u', windows_path)[1].strip()


def unix_to_windows(path):
    return wine('winepath', '-w', path)[1].strip()


def folder(variable):
    return wine('cmd', '/c', f'echo %{variable}%')[1].strip()


wait_until = functools.partial(waiting.wait_until, timeout=WAIT, interval=0.2)


def registry_values(key):
    """The values of a key as {name: (type, data)}, or None when the key does not exist."""
    status, text = wine('reg', 'query', key, check=False)
    if status != 0:
        return None
    values = {}
    for line in text.splitlines():
        match = re.match(r'^\s+(\S+)\s+(REG_\w+)\s*(.*)$', line)
        if match:
            values[match.group(1)] = (match.group(2), match.group(3))
    return values


def build_installer(version, output, extra=()):
    options = list(ARGS.options)
    options[options.index('--version') + 1] = version
    subprocess.run([ARGS.build_script, '--executable-file', ARGS.executable_file, '--output',
                    output, '--work', os.path.join(ARGS.work, 'build-' + version), *options,
                    *extra], check=True, capture_output=True)
    return output


class installer_case(unittest.TestCase):
    def setUp(self):
        os.makedirs(ARGS.work, exist_ok=True)
        # One wine server for the whole test, ended with whatever still runs in it.
        wine_prefix.start_server(session_env())
        self.addCleanup(wine_prefix.stop_server, session_env())
        self.product = OPTIONS['--product']
        self.identifier = OPTIONS['--identifier']
        self.program = OPTIONS['--executable-name'] + '.exe'
        local = folder('LOCALAPPDATA')
        self.install_dir = unix_path(local + '\\Programs\\' + self.product)
        self.data_dir = unix_path(local + '\\' + self.identifier)
        self.shortcut = unix_path(folder('APPDATA') + '\\Microsoft\\Windows\\Start Menu\\Programs'
                                  + '\\' + self.product + '.lnk')
        self.key = UNINSTALL + '\\' + self.identifier
        self.assertIsNone(registry_values(self.key), 'an earlier test left the program installed')

    def entries(self):
        """Names of the Add/Remove Programs entries that show this product."""
        _, text = wine('reg', 'query', UNINSTALL, check=False)
        keys = [line.strip() for line in text.splitlines() if line.startswith('HKEY_')]
        shown = []
        for key in keys:
            values = registry_values(key) or {}
            if values.get('DisplayName', ('', ''))[1] == self.product:
                shown.append(key.rsplit('\\', 1)[1])
        return shown

    def uninstall_quietly(self):
        """Runs the entry's QuietUninstallString as Windows would, and waits for the uninstaller
        to finish. The process started ends at once: it goes on from a copy of itself in the
        temporary folder, started with the install folder as _?=. Once that copy has ended,
        the entry and the folder are gone."""
        values = registry_values(self.key)
        command = values['QuietUninstallString'][1]
        match = re.fullmatch(r'"([^"]+)" /S', command)
        self.assertTrue(match, command)
        wine(match.group(1), '/S')
        copy = '_?=' + values['InstallLocation'][1]
        wait_until(lambda: not wine_prefix.running(os.environ['WINEPREFIX'], copy),
                   "the uninstaller's copy to end")
        self.assertIsNone(registry_values(self.key))
        if os.path.exists(self.install_dir):
            self.fail(f'the uninstaller left {os.listdir(self.install_dir)}')

    def assert_installed(self, version):
        self.assertTrue(os.path.isfile(os.path.join(self.install_dir, self.program)))
        # The WebView2 SDK's loader, which the program loads at run time, beside it.
        with open(OPTIONS['--beside'], 'rb') as shipped, \
                open(os.path.join(self.install_dir, 'WebView2Loader.dll'), 'rb') as installed:
            self.assertEqual(installed.read(), shipped.read())
        self.assertTrue(os.path.isfile(os.path.join(self.install_dir,
                                                    f'Uninstall {self.product}.exe')))
        self.assertTrue(os.path.isfile(self.shortcut), self.shortcut)
        values = registry_values(self.key)
        self.assertIsNotNone(values, 'no Add/Remove Programs entry')
        location = values['InstallLocation'][1]
        expected = {
            'DisplayName': ('REG_SZ', self.product),
            'DisplayVersion': ('REG_SZ', version),
            'Publisher': ('REG_SZ', OPTIONS['--company']),
            'DisplayIcon': ('REG_SZ', f'{location}\\{self.program},0'),
            'UninstallString': ('REG_SZ', f'"{location}\\Uninstall {self.product}.exe"'),
            'QuietUninstallString': ('REG_SZ', f'"{location}\\Uninstall {self.product}.exe" /S'),
            'NoModify': ('REG_DWORD', '0x1'),
            'NoRepair': ('REG_DWORD', '0x1'),
        }
        self.assertEqual({name: values.get(name) for name in expected}, expected)
        self.assertEqual(unix_path(location), self.install_dir)
        size_kib = int(values['EstimatedSize'][1], 16)
        payload = os.path.getsize(os.path.join(self.install_dir, self.program)) // 1024
        self.assertGreaterEqual(size_kib, payload)
        self.assertLess(size_kib, payload * 2 + 1024)
        self.assertEqual(self.entries(), [self.identifier])


class silent(installer_case):
    def test_install_start_upgrade_uninstall(self):
        with open(ARGS.installer, 'rb') as file:
            image = file.read()
        self.assertIn(b'<requestedExecutionLevel level="asInvoker"', image)
        self.assertIn(b'PE32+ executable',
                      subprocess.run(['file', ARGS.installer], capture_output=True).stdout)
        version = OPTIONS['--version']
        wine(ARGS.installer, '/S')
        self.assert_installed(version)

        newer = re.sub(r'^(\d+)\.(\d+)\.(\d+)', lambda m: f'{m[1]}.{int(m[2]) + 1}.0', version)

        # The installed program, started from its installed path, finds no WebView2 runtime.
        program = subprocess.Popen([ARGS.wine_run, os.path.join(self.install_dir, self.program)],
                                   env=session_env(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            _, dialog = wine(ARGS.probe, 'texts', 'Error', 'Could not find the WebView2 Runtime')
            shot = os.path.join(ARGS.work, 'missing-runtime-dialog.png')
            subprocess.run(['import', '-window', 'root', shot], env=session_env(), check=True)
            self.assertIn('You may have it installed on another user account', dialog)
            # While it runs, a silent install of a newer version stops and changes nothing.
            running = wine(build_installer(newer, os.path.join(ARGS.work, 'newer-setup.exe')),
                           '/S', check=False)[0]
            self.assertEqual(running, 2)
            self.assertEqual(registry_values(self.key)['DisplayVersion'][1], version)
            wine(ARGS.probe, 'close', 'Error')
            program.wait(timeout=WAIT)
        finally:
            if program.poll() is None:
                program.kill()
        os.makedirs(self.data_dir, exist_ok=True)
        marker = os.path.join(self.data_dir, 'kept.txt')
        with open(marker, 'w') as file:
            file.write('the user data\n')

        # A newer version over the older one: one entry, the new version.
        wine(os.path.join(ARGS.work, 'newer-setup.exe'), '/S')
        self.assert_installed(newer)

        self.uninstall_quietly()
        self.assertFalse(os.path.exists(os.path.join(self.install_dir, 'WebView2Loader.dll')))
        self.assertFalse(os.path.exists(self.shortcut))
        self.assertEqual(self.entries(), [])
        with open(marker) as file:
            self.assertEqual(file.read(), 'the user data\n')


class pages(installer_case):
    """The installer as a user clicks through it: the last page says whether the WebView2
    runtime is still needed."""

    def click_through(self, installer, autostart=False):
        title = f'{self.product} Setup'
        process = subprocess.Popen([ARGS.wine_run, installer], env=session_env(),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            wine(ARGS.probe, 'texts', title, 'Destination Folder')
            wine(ARGS.probe, 'press', title, '1')  # Next
            box = f'Start {self.product} when I sign in'
            wine(ARGS.probe, 'texts', title, box)
            if autostart:
                wine(ARGS.probe, 'click', title, box)
            wine(ARGS.probe, 'press', title, '1')  # Install
            _, texts = wine(ARGS.probe, 'texts', title, 'Completing')
            return texts
        finally:
            subprocess.run(['import', '-window', 'root',
                            os.path.join(ARGS.work, f'finish-page-{len(os.listdir(ARGS.work))}.png')],
                           env=session_env())
            if process.poll() is None:
                wine(ARGS.probe, 'press', title, '1', check=False)  # Finish
                try:
                    process.wait(timeout=WAIT)
                except subprocess.TimeoutExpired:
                    process.kill()

    def test_last_page_says_whether_the_runtime_is_needed(self):
        # The check box of the start at sign-in rides along: ticked in the second case only (and
        # left as the installed version had it, so cleared again in the third).
        cases = [
            (None, 'needs the Microsoft Edge WebView2 Runtime', False),
            ('120.0.2210.91', f'{self.product} is installed. Start it', True),
            ('0.0.0.0', 'needs the Microsoft Edge WebView2 Runtime', True),
        ]
        try:
            for runtime, shown, autostart in cases:
                with self.subTest(runtime=runtime):
                    if runtime is None:
                        wine('reg', 'delete', WEBVIEW2_CLIENT, '/f', check=False)
                    else:
                        wine('reg', 'add', WEBVIEW2_CLIENT, '/v', 'pv', '/d', runtime, '/f')
                    texts = self.click_through(ARGS.installer, autostart=autostart)
                    run = (registry_values(RUN) or {}).get(self.identifier)
                    self.assertEqual(run is not None, runtime == '120.0.2210.91', run)
                    self.assertIn(shown, texts)
                    if 'needs' in shown:
                        self.assertIn('https://developer.microsoft.com/', texts)
                    else:
                        self.assertNotIn('needs', texts)
                    self.assert_installed(OPTIONS['--version'])
        finally:
            wine('reg', 'delete', WEBVIEW2_CLIENT, '/f', check=False)
            if registry_values(self.key) is not None:
                self.uninstall_quietly()


class autostart(installer_case):
    """/AUTOSTART on silent runs: the HKCU Run entry that starts the installed program at the
    user's sign-in, kept by an upgrade that does not say, removed by /AUTOSTART=0 and by the
    uninstaller. A start at sign-in while the program runs is a second launch like any other."""

    def run_entry(self):
        return (registry_values(RUN) or {}).get(self.identifier)

    def test_run_entry_and_the_start_it_makes(self):
        program = f'"{unix_to_windows(self.install_dir)}\\{self.program}"'
        wine(ARGS.installer, '/S', '/AUTOSTART=1')
        self.assert_installed(OPTIONS['--version'])
        entry = self.run_entry()
        self.assertEqual(entry, ('REG_SZ', program))
        wine(ARGS.installer, '/S')
        self.assertEqual(self.run_entry(), entry)

        # What Windows runs at sign-in, once while the program already runs (here it shows the
        # missing-runtime dialog): the second start hands over and ends with status 0.
        command = re.fullmatch(r'"([^"]+)"', entry[1]).group(1)
        first = subprocess.Popen([ARGS.wine_run, command], env=session_env(),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            wine(ARGS.probe, 'texts', 'Error', 'Could not find the WebView2 Runtime')
            self.assertEqual(wine(command, check=False)[0], 0)
            listing = wine(ARGS.probe, 'list')[1]
            self.assertEqual(listing.splitlines().count('1 [Error]'), 1, listing)
            wine(ARGS.probe, 'close', 'Error')
            first.wait(timeout=WAIT)
        finally:
            if first.poll() is None:
                first.kill()

        wine(ARGS.installer, '/S', '/AUTOSTART=0')
        self.assertIsNone(self.run_entry())
        wine(ARGS.installer, '/S', '/AUTOSTART=1')
        self.assertIsNotNone(self.run_entry())
        self.uninstall_quietly()
        self.assertIsNone(self.run_entry())


class signing(installer_case):
    """Signing with a throwaway self-signed certificate: the executable, the installer and the
    uninstaller it writes all carry a signature that verifies against that certificate."""

    def verify(self, path, certificate):
        return subprocess.run(['osslsigncode', 'verify', '-CAfile', certificate, '-in', path],
                              capture_output=True, text=True)

    def test_signed_executable_installer_and_uninstaller(self):
        certificate = os.path.join(ARGS.work, 'certificate.pem')
        key = os.path.join(ARGS.work, 'key.pem')
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
                        '-subj', f'/CN={OPTIONS["--company"]} test signing', '-keyout', key,
                        '-out', certificate, '-addext', 'extendedKeyUsage=codeSigning'],
                       check=True, capture_output=True)
        # The build's own installer is unsigned.
        self.assertNotEqual(self.verify(ARGS.installer, certificate).returncode, 0)
        installer = build_installer(OPTIONS['--version'], os.path.join(ARGS.work, 'signed.exe'),
                                    ['--certificate', certificate, '--key', key])
        payload = os.path.join(ARGS.work, 'build-' + OPTIONS['--version'], 'payload',
                               self.program)
        for path in (installer, payload):
            result = self.verify(path, certificate)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn('Signature verification: ok', result.stdout)
        wine(installer, '/S')
        try:
            for name in (self.program, f'Uninstall {self.product}.exe'):
                result = self.verify(os.path.join(self.install_dir, name), certificate)
                self.assertEqual(result.returncode, 0, name + result.stdout + result.stderr)
        finally:
            self.uninstall_quietly()


class bootstrapper(installer_case):
    """A build given a bootstrapper runs it, silently, when no runtime is installed, and leaves it
    alone when one is. The stand-in records its command line and registers a runtime as the real
    one would after downloading it."""

    def test_runs_the_bootstrapper_only_without_a_runtime(self):
        installer = build_installer(OPTIONS['--version'],
                                    os.path.join(ARGS.work, 'with-bootstrapper.exe'),
                                    ['--bootstrapper', ARGS.bootstrapper])
        record = unix_path(folder('LOCALAPPDATA') + '\\webview2-bootstrapper.txt')
        for runtime, runs in ((None, True), ('120.0.2210.91', False)):
            with self.subTest(runtime=runtime):
                wine('reg', 'delete', WEBVIEW2_CLIENT, '/f', check=False)
                if runtime:
                    wine('reg', 'add', WEBVIEW2_CLIENT, '/v', 'pv', '/d', runtime, '/f')
                if os.path.exists(record):
                    os.remove(record)
                try:
                    wine(installer, '/S')
                    self.assert_installed(OPTIONS['--version'])
                    self.assertEqual(os.path.exists(record), runs)
                    if runs:
                        with open(record, 'rb') as file:
                            command = file.read().decode('utf-16-le')
                        self.assertTrue(command.endswith(' /silent /install'), command)
                        self.assertIn('MicrosoftEdgeWebview2Setup.exe', command)
                        self.assertIsNotNone(registry_values(WEBVIEW2_CLIENT))
                finally:
                    wine('reg', 'delete', WEBVIEW2_CLIENT, '/f', check=False)
                    self.uninstall_quietly()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ('installer', 'executable-file', 'probe', 'bootstrapper', 'build-script', 'work',
                   'wine-run'):
        parser.add_argument('--' + option, required=True)
    parser.add_argument('group', choices=('silent', 'pages', 'autostart', 'signing',
                                          'bootstrapper'))
    parser.add_argument('options', nargs=argparse.REMAINDER)
    ARGS = parser.parse_args()
    if ARGS.options[:1] == ['--']:
        ARGS.options = ARGS.options[1:]
    OPTIONS.update(zip(ARGS.options[::2], ARGS.options[1::2]))
    shutil.rmtree(ARGS.work, ignore_errors=True)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(globals()[ARGS.group])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == '__main__':
    main()
