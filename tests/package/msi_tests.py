#!/usr/bin/env python3
"""Tests of the per-machine Windows installer (MSI) under Wine, on the real executable.

Every test runs in a fresh Wine prefix of its own: a copy of the initialised prefix that the
package_msi_wine fixture made (a copy takes well under a second, a wineboot several), on that
fixture's X server. The installers that a test needs beside the one the build made (another
version, another brand, a signed one) come from the same build script with the build's options.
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
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import waiting  # noqa: E402
import wine_prefix  # noqa: E402

ARGS = None
OPTIONS = {}
WAIT = 60.0
UNINSTALL = r'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
RUN = r'HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
WEBVIEW2_CLIENT = r'HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
# The namespace of the UpgradeCode's name-based UUID: fixed for good, like the codes it gives.
UPGRADE_NAMESPACE = uuid.UUID('0238179b-107b-47f3-a57a-f49061cf0989')

wait_until = functools.partial(waiting.wait_until, timeout=WAIT, interval=0.2)


def msi_table(path, table):
    """The rows of one table of an MSI as lists of column values."""
    text = subprocess.run(['msiinfo', 'export', path, table], check=True, capture_output=True,
                          text=True).stdout
    return [line.split('\t') for line in text.splitlines()[3:]]


def msi_properties(path):
    return {row[0]: row[1] for row in msi_table(path, 'Property')}


# The build scripts' strip writes the time into the executable's header, unless this is set.
REPRODUCIBLE = dict(os.environ, SOURCE_DATE_EPOCH='1700000000')


def build_msi(version, output, extra=(), **changed):
    """An MSI from the build script with the build's options, some of them changed."""
    options = list(ARGS.options)
    for name, value in changed.items():
        options[options.index('--' + name.replace('_', '-')) + 1] = value
    options[options.index('--version') + 1] = version
    subprocess.run([ARGS.build_script, '--executable-file', ARGS.executable_file, '--output',
                    output, '--work', output + '.work', *options, *extra],
                   check=True, capture_output=True, env=REPRODUCIBLE)
    return output


class msi_case(unittest.TestCase):
    """One fresh prefix per test, and the helpers that run programs in it."""

    def setUp(self):
        os.makedirs(ARGS.work, exist_ok=True)
        self.prefix = os.path.join(ARGS.work, 'prefix-' + self.id().rsplit('.', 1)[1])
        shutil.rmtree(self.prefix, ignore_errors=True)
        subprocess.run(['cp', '-a', '--reflink=auto', ARGS.template, self.prefix], check=True)
        self.addCleanup(shutil.rmtree, self.prefix, ignore_errors=True)
        self.addCleanup(subprocess.run, ['wineserver', '-k'], env=self.env(),
                        capture_output=True)
        # One wineserver for the whole test: one that each call would start, and that ends a
        # few seconds after the last, can be on its way out just as the next call connects.
        subprocess.run(['wineserver', '-p'], env=self.env(), check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.product = OPTIONS['--product']
        self.identifier = OPTIONS['--identifier']
        self.program = OPTIONS['--executable-name'] + '.exe'
        self.install_dir = os.path.join(self.prefix, 'drive_c', 'Program Files', self.product)
        self.data_dir = self.unix_path(self.folder('LOCALAPPDATA') + '\\' + self.identifier)

    def env(self):
        # No menu entries or icons for the shortcuts: winemenubuilder would write them into the
        # desktop's own folders.
        env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG='-all',
                   WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d')
        with open(ARGS.template.rstrip('/') + '.session/display') as display:
            env['DISPLAY'] = display.read().strip()
        return env

    def wine(self, *arguments, check=True):
        # Output through files, not pipes: a wineserver that this call starts keeps the handles
        # it inherited open for as long as it runs.
        with tempfile.TemporaryFile() as output:
            result = subprocess.run(['wine', *wine_prefix.direct(arguments)], stdout=output,
                                    stderr=subprocess.STDOUT, timeout=WAIT,
                                    stdin=subprocess.DEVNULL, env=self.env())
            output.seek(0)
            text = output.read().decode('utf-8', 'replace').replace('\r', '')
        if check and result.returncode != 0:
            raise AssertionError(f'wine {arguments}: status {result.returncode}: {text}')
        return result.returncode, text

    def msiexec(self, *arguments, check=True):
        """msiexec with a verbose log; returns its status and the log."""
        log = os.path.join(self.prefix, 'drive_c', 'msiexec.log')
        if os.path.exists(log):
            os.remove(log)
        status, _ = self.wine('msiexec', *arguments, '/l*v', 'C:\\msiexec.log', check=False)
        with open(log, 'rb') as file:
            data = file.read()
        text = data.decode('utf-16' if data[:2] == b'\xff\xfe' else 'utf-8', 'replace')
        if check:
            self.assertEqual(status, 0, f'msiexec {arguments}:\n{text[-3000:]}')
        return status, text

    def unix_path(self, windows_path):
        return self.wine('winepath', '-u', windows_path)[1].strip()

    def folder(self, variable):
        return self.wine('cmd', '/c', f'echo %{variable}%')[1].strip()

    def registry_values(self, key):
        """The values of a key as {name: (type, data)}, or None when the key does not exist."""
        status, text = self.wine('reg', 'query', key, check=False)
        if status != 0:
            return None
        values = {}
        for line in text.splitlines():
            match = re.match(r'^\s+(\S+)\s+(REG_\w+)\s*(.*)$', line)
            if match:
                values[match.group(1)] = (match.group(2), match.group(3))
        return values

    def entries(self, product=None):
        """{product code: values} of the Add/Remove Programs entries that show this product."""
        _, text = self.wine('reg', 'query', UNINSTALL, check=False)
        shown = {}
        for key in (line.strip() for line in text.splitlines() if line.startswith('HKEY_')):
            values = self.registry_values(key) or {}
            if values.get('DisplayName', ('', ''))[1] == (product or self.product):
                shown[key.rsplit('\\', 1)[1]] = values
        return shown

    def shortcut(self, product=None):
        # Windows puts a per-machine package's ProgramMenuFolder into the all-users Start menu;
        # Wine's msiexec resolves it to the installing user's.
        programs = self.folder('APPDATA') + r'\Microsoft\Windows\Start Menu\Programs'
        return self.unix_path(f'{programs}\\{product or self.product}.lnk')

    def payload(self):
        """The files that the NSIS installer's payload holds, by name."""
        return sorted([self.program, *(os.path.basename(path) for path in ARGS.beside)])

    def assert_installed(self, msi, autostart=False):
        properties = msi_properties(msi)
        self.assertEqual(sorted(os.listdir(self.install_dir)), self.payload())
        self.assertTrue(os.path.isfile(self.shortcut()), self.shortcut())
        entries = self.entries()
        self.assertEqual(list(entries), [properties['ProductCode']])
        values = entries[properties['ProductCode']]
        for name, expected in (('DisplayVersion', properties['ProductVersion']),
                               ('Publisher', OPTIONS['--company']),
                               ('WindowsInstaller', '0x1'), ('NoModify', '0x1')):
            self.assertEqual(values.get(name, ('', ''))[1], expected, name)
        self.assertEqual(values['UninstallString'][1],
                         f'MsiExec.exe /X{properties["ProductCode"]}')
        self.assertEqual(os.path.realpath(self.unix_path(values['InstallLocation'][1])),
                         os.path.realpath(self.install_dir))
        run = (self.registry_values(RUN) or {}).get(self.identifier)
        if autostart:
            self.assertEqual(run, ('REG_SZ', f'"C:\\Program Files\\{self.product}\\{self.program}"'))
        else:
            self.assertIsNone(run)

    def assert_removed(self, product=None):
        self.assertEqual(self.entries(product), {})
        self.assertFalse(os.path.exists(os.path.join(self.prefix, 'drive_c', 'Program Files',
                                                     product or self.product)))
        self.assertFalse(os.path.exists(self.shortcut(product)))
        self.assertNotIn(self.identifier, self.registry_values(RUN) or {})

    def keep_user_data(self):
        """A file in the user's data folder, which no uninstall may touch; returns a check."""
        os.makedirs(self.data_dir, exist_ok=True)
        marker = os.path.join(self.data_dir, 'kept.txt')
        with open(marker, 'w') as file:
            file.write('the user data\n')

        def check():
            with open(marker) as file:
                self.assertEqual(file.read(), 'the user data\n')
        return check


class msi_install(msi_case):
    def test_package_tables(self):
        """What Windows itself reads from the package: per machine, 64-bit, the UpgradeCode of
        the identifier, the shortcut in the Start menu's programs folder."""
        properties = msi_properties(ARGS.msi)
        self.assertEqual(properties['ALLUSERS'], '1')
        self.assertEqual(properties['ProductName'], self.product)
        self.assertEqual(properties['Manufacturer'], OPTIONS['--company'])
        self.assertEqual(properties['UpgradeCode'],
                         '{' + str(uuid.uuid5(UPGRADE_NAMESPACE, self.identifier)).upper() + '}')
        summary = subprocess.run(['msiinfo', 'suminfo', ARGS.msi], check=True,
                                 capture_output=True, text=True).stdout
        self.assertRegex(summary, r'Template: x64;1033')
        shortcuts = msi_table(ARGS.msi, 'Shortcut')
        self.assertEqual([(row[1], row[2]) for row in shortcuts],
                         [('ProgramMenuFolder', self.product)])
        files = sorted(row[2] for row in msi_table(ARGS.msi, 'File'))
        self.assertEqual(files, self.payload())

    def test_install_start_repair_uninstall(self):
        """A silent install as a deployment tool runs it; the installed program starts and,
        with no WebView2 runtime here, says so; a repair puts back a deleted file; the uninstall
        removes what the install added and nothing of the user's."""
        self.msiexec('/i', ARGS.msi, '/qn')
        self.assert_installed(ARGS.msi)

        program = subprocess.Popen(['wine', os.path.join(self.install_dir, self.program)],
                                   env=self.env(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            _, dialog = self.wine(ARGS.probe, 'texts', 'Error',
                                  'Could not find the WebView2 Runtime')
            subprocess.run(['import', '-window', 'root',
                            os.path.join(ARGS.work, 'msi-missing-runtime-dialog.png')],
                           env=self.env(), check=True)
            self.assertIn('You may have it installed on another user account', dialog)
            self.wine(ARGS.probe, 'close', 'Error')
            program.wait(timeout=WAIT)
        finally:
            if program.poll() is None:
                program.kill()
        kept = self.keep_user_data()

        os.remove(os.path.join(self.install_dir, self.program))
        # A repair of every file (Wine's msiexec answers /fa with "unknown product", 1605).
        self.msiexec('/i', ARGS.msi, 'REINSTALL=ALL', 'REINSTALLMODE=amus', '/qn')
        self.assert_installed(ARGS.msi)

        self.msiexec('/x', msi_properties(ARGS.msi)['ProductCode'], '/qn')
        self.assert_removed()
        kept()


    def test_same_files_as_the_nsis_installer(self):
        """Both installers from the same options, with a file beside the executable (as the
        WebView2 loader ships): the two installed folders hold the same files, byte for byte."""
        loader = os.path.join(ARGS.work, 'loader', 'WebView2Loader.dll')
        os.makedirs(os.path.dirname(loader), exist_ok=True)
        with open(loader, 'wb') as file:
            file.write(b'MZ stand-in for the loader DLL\n')
        msi = build_msi(OPTIONS['--version'], os.path.join(ARGS.work, 'with-loader.msi'),
                        ['--beside', loader])
        nsis = os.path.join(ARGS.work, 'with-loader-setup.exe')
        options = list(ARGS.options)
        at = options.index('--upgrade-code')
        del options[at:at + 2]
        subprocess.run([ARGS.nsis_build_script, '--executable-file', ARGS.executable_file,
                        '--output', nsis, '--work', nsis + '.work', *options, '--beside', loader],
                       check=True, capture_output=True, env=REPRODUCIBLE)
        self.msiexec('/i', msi, '/qn')
        self.wine(nsis, '/S')
        per_user = self.unix_path(self.folder('LOCALAPPDATA') + '\\Programs\\' + self.product)

        def contents(folder, leave_out=()):
            found = {}
            for name in sorted(os.listdir(folder)):
                if name not in leave_out:
                    with open(os.path.join(folder, name), 'rb') as file:
                        found[name] = file.read()
            return found
        installed = contents(self.install_dir)
        self.assertEqual(sorted(installed), sorted([self.program, 'WebView2Loader.dll']))
        self.assertEqual(contents(per_user, leave_out=(f'Uninstall {self.product}.exe',)),
                         installed)
        self.msiexec('/x', msi, '/qn')
        self.assertFalse(os.path.exists(self.install_dir))


class msi_upgrade(msi_case):
    def test_upgrade_and_downgrade(self):
        """1 -> 2 leaves one entry and the new files; 2 -> 1 is refused with its message and
        changes nothing; AUTOSTART given to the first install outlives the upgrade."""
        version = OPTIONS['--version']
        newer = re.sub(r'^(\d+)\.(\d+)\.(\d+)', lambda m: f'{m[1]}.{int(m[2]) + 1}.0', version)
        newer_msi = build_msi(newer, os.path.join(ARGS.work, 'newer.msi'))
        self.assertEqual(msi_properties(newer_msi)['UpgradeCode'],
                         msi_properties(ARGS.msi)['UpgradeCode'])
        self.assertNotEqual(msi_properties(newer_msi)['ProductCode'],
                            msi_properties(ARGS.msi)['ProductCode'])

        self.msiexec('/i', ARGS.msi, '/qn', 'AUTOSTART=1')
        self.assert_installed(ARGS.msi, autostart=True)
        kept = self.keep_user_data()
        program = os.path.join(self.install_dir, self.program)
        os.utime(program, ns=(1, 1))

        self.msiexec('/i', newer_msi, '/qn')
        self.assert_installed(newer_msi, autostart=True)
        self.assertNotEqual(os.stat(program).st_mtime_ns, 1, 'the executable was not replaced')

        status, log = self.msiexec('/i', ARGS.msi, '/qn', check=False)
        # 1603, the fatal-error status (Wine hands the host only its low 8 bits).
        self.assertEqual(status, 1603 & 0xFF)
        # The basic UI shows the launch condition's text; a silent run only logs the condition.
        self.assertIn('WIX_DOWNGRADE_DETECTED = ', log)
        self.assertIn(['NOT WIX_DOWNGRADE_DETECTED',
                       f'A newer version of {self.product} is already installed. '
                       'Uninstall it first to install this version.'],
                      msi_table(ARGS.msi, 'LaunchCondition'))
        self.assert_installed(newer_msi, autostart=True)

        # AUTOSTART=0 on a later run takes the entry away.
        newest = build_msi(re.sub(r'\.0$', '.1', newer), os.path.join(ARGS.work, 'newest.msi'))
        self.msiexec('/i', newest, '/qn', 'AUTOSTART=0')
        self.assert_installed(newest)
        kept()


    def test_a_rebuild_of_the_same_version_replaces_it(self):
        """Another build of the installed version (re-signed, say: a new ProductCode, the same
        version) replaces it instead of installing beside it under a second entry."""
        again = build_msi(OPTIONS['--version'], os.path.join(ARGS.work, 'again.msi'))
        self.assertNotEqual(msi_properties(again)['ProductCode'],
                            msi_properties(ARGS.msi)['ProductCode'])
        self.msiexec('/i', ARGS.msi, '/qn')
        self.assert_installed(ARGS.msi)
        self.msiexec('/i', again, '/qn')
        self.assert_installed(again)
        self.msiexec('/x', again, '/qn')
        self.assert_removed()


class msi_options(msi_case):
    def test_autostart_adds_and_uninstall_removes_the_run_entry(self):
        for value, added in (('1', True), ('0', False)):
            with self.subTest(AUTOSTART=value):
                self.msiexec('/i', ARGS.msi, '/qn', f'AUTOSTART={value}')
                self.assert_installed(ARGS.msi, autostart=added)
                self.msiexec('/x', ARGS.msi, '/qn')
                self.assert_removed()

    def test_bootstrapper_runs_only_without_a_runtime(self):
        """A build given the bootstrapper runs it silently where no runtime is installed, not
        where one is, and not when the deployment turns the check off (WEBVIEW2_CHECK=0)."""
        msi = build_msi(OPTIONS['--version'], os.path.join(ARGS.work, 'with-bootstrapper.msi'),
                        ['--bootstrapper', ARGS.bootstrapper])
        record = self.unix_path(self.folder('LOCALAPPDATA') + '\\webview2-bootstrapper.txt')
        for runtime, check, runs in ((None, '1', True), ('120.0.2210.91', '1', False),
                                     ('0.0.0.0', '1', True), (None, '0', False)):
            with self.subTest(runtime=runtime, check=check):
                self.wine('reg', 'delete', WEBVIEW2_CLIENT, '/f', check=False)
                if runtime:
                    self.wine('reg', 'add', WEBVIEW2_CLIENT, '/v', 'pv', '/d', runtime, '/f')
                if os.path.exists(record):
                    os.remove(record)
                self.msiexec('/i', msi, '/qn', f'WEBVIEW2_CHECK={check}')
                try:
                    self.assert_installed(msi)
                    self.assertEqual(os.path.exists(record), runs)
                    if runs:
                        with open(record, 'rb') as file:
                            command = file.read().decode('utf-16-le')
                        self.assertTrue(command.endswith(' /silent /install'), command)
                finally:
                    self.msiexec('/x', msi, '/qn')

    def test_signed_package(self):
        certificate = os.path.join(ARGS.work, 'certificate.pem')
        key = os.path.join(ARGS.work, 'key.pem')
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
                        '-subj', f'/CN={OPTIONS["--company"]} test signing', '-keyout', key,
                        '-out', certificate, '-addext', 'extendedKeyUsage=codeSigning'],
                       check=True, capture_output=True)

        def verify(path):
            return subprocess.run(['osslsigncode', 'verify', '-CAfile', certificate, '-in', path],
                                  capture_output=True, text=True)
        self.assertNotEqual(verify(ARGS.msi).returncode, 0)
        msi = build_msi(OPTIONS['--version'], os.path.join(ARGS.work, 'signed.msi'),
                        ['--certificate', certificate, '--key', key])
        result = verify(msi)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.msiexec('/i', msi, '/qn')
        result = verify(os.path.join(self.install_dir, self.program))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_rebranded_package(self):
        """Another brand's MSI names nothing of this one and is another product: both install
        side by side, each under its own names."""
        brand = dict(product='Kassa Nord', executable_name='KassaNord',
                     identifier='se.kassanord.till', company='Nordhandel')
        upgrade = str(uuid.uuid5(UPGRADE_NAMESPACE, brand['identifier'])).upper()
        msi = build_msi(OPTIONS['--version'], os.path.join(ARGS.work, 'rebranded.msi'),
                        upgrade_code=upgrade, **brand)
        with open(msi, 'rb') as file:
            image = file.read()
        for own in (self.product, self.identifier, OPTIONS['--company']):
            for encoding in ('utf-8', 'utf-16-le'):
                self.assertNotIn(own.encode(encoding), image, own)
        self.msiexec('/i', ARGS.msi, '/qn')
        self.msiexec('/i', msi, '/qn', 'AUTOSTART=1')
        self.assert_installed(ARGS.msi)
        other = self.entries(brand['product'])
        self.assertEqual(len(other), 1)
        self.assertEqual(list(other.values())[0]['Publisher'][1], brand['company'])
        self.assertTrue(os.path.isfile(os.path.join(self.prefix, 'drive_c', 'Program Files',
                                                    brand['product'], 'KassaNord.exe')))
        self.assertTrue(os.path.isfile(self.shortcut(brand['product'])))
        self.assertEqual(self.registry_values(RUN).get(brand['identifier']),
                         ('REG_SZ', r'"C:\Program Files\Kassa Nord\KassaNord.exe"'))
        self.msiexec('/x', msi, '/qn')
        self.assert_removed(brand['product'])
        self.assert_installed(ARGS.msi)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ('msi', 'executable-file', 'probe', 'bootstrapper', 'build-script',
                   'nsis-build-script', 'work', 'template'):
        parser.add_argument('--' + option, required=True)
    parser.add_argument('group', choices=('msi_install', 'msi_upgrade', 'msi_options'))
    parser.add_argument('options', nargs=argparse.REMAINDER)
    ARGS = parser.parse_args()
    if ARGS.options[:1] == ['--']:
        ARGS.options = ARGS.options[1:]
    OPTIONS.update(zip(ARGS.options[::2], ARGS.options[1::2]))
    ARGS.beside = [value for name, value in zip(ARGS.options[::2], ARGS.options[1::2])
                   if name == '--beside']
    shutil.rmtree(ARGS.work, ignore_errors=True)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(globals()[ARGS.group])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == '__main__':
    main()
