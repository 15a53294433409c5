#!/usr/bin/env python3
"""Tests of the signed APT repository that packaging/linux/build_apt_repository.sh makes.

The repository is signed with a throwaway key made here, in a GnuPG home under the test's own
folder, and served over loopback HTTP. apt runs with a configuration of its own (sources, lists,
cache, the trusted keyring and, for the upgrade, the dpkg status all under that folder): the
machine's apt and dpkg stay as they were.
"""

import argparse
import functools
import hashlib
import http.server
import os
import re
import shutil
import subprocess
import sys
import threading
import unittest

ARGS = None


def this_release():
    """The codename of the Debian release the tests run on: the suite its package goes to."""
    with open('/etc/os-release') as file:
        return re.search(r'^VERSION_CODENAME=(\w+)$', file.read(), re.M).group(1)


def run(command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


class quiet_handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *arguments):
        pass


def stop_agent(home):
    """Ends the gpg-agent that gpg started for a GnuPG home, if any."""
    if os.path.isdir(home):
        subprocess.run(['gpgconf', '--kill', 'all'], env=dict(os.environ, GNUPGHOME=home),
                       capture_output=True)


def make_key(home, name):
    """A throwaway signing key without a passphrase; returns its fingerprint."""
    os.makedirs(home, mode=0o700, exist_ok=True)
    env = dict(os.environ, GNUPGHOME=home)
    run(['gpg', '--batch', '--passphrase', '', '--quick-generate-key', f'{name} <apt@test.invalid>',
         'ed25519', 'sign', '2d'], env=env)
    listing = run(['gpg', '--batch', '--with-colons', '--list-secret-keys'], env=env)
    return re.findall(r'^fpr:+([0-9A-F]+):', listing, re.M)[0]


def with_version(deb, version, folder):
    """The same package with another version in its control file."""
    tree = os.path.join(folder, 'tree-' + version)
    shutil.rmtree(tree, ignore_errors=True)
    run(['dpkg-deb', '-R', deb, tree])
    control = os.path.join(tree, 'DEBIAN', 'control')
    with open(control) as file:
        text = re.sub(r'^Version: .*$', f'Version: {version}', file.read(), flags=re.M)
    with open(control, 'w') as file:
        file.write(text)
    output = os.path.join(folder, f'{ARGS.package}_{version}.deb')
    run(['fakeroot', 'dpkg-deb', '-Zxz', '-b', tree, output])
    return output


class repository(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = ARGS.work
        cls.homes = [os.path.join(cls.work, 'gnupg'), os.path.join(cls.work, 'gnupg-other')]
        for home in cls.homes:
            stop_agent(home)
        shutil.rmtree(cls.work, ignore_errors=True)
        os.makedirs(cls.work)
        cls.gnupg = cls.homes[0]
        cls.key = make_key(cls.gnupg, 'Test archive signing')
        cls.server = http.server.ThreadingHTTPServer(
            ('127.0.0.1', 0), functools.partial(quiet_handler, directory=cls.work))
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()

    def setUp(self):
        # A repository and an apt state of each test's own, served under its name.
        self.name = self.id().rsplit('.', 1)[1]
        self.repository = os.path.join(self.work, self.name, 'apt')

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        for home in cls.homes:
            stop_agent(home)

    def publish(self, *debs, key=None, gnupg=None, suite=None):
        os.makedirs(self.repository, exist_ok=True)
        env = dict(os.environ, GNUPGHOME=gnupg or self.gnupg, QELTO_APT_SIGNING_KEY=key or self.key)
        run([ARGS.script, '--repository', self.repository, '--suite', suite or this_release(),
             '--origin', ARGS.origin, '--label', ARGS.label, '--package', ARGS.package, *debs],
            env=env)

    def apt(self, *arguments, check=True, status=None, cwd=None, suite=None):
        """apt-get with sources, lists, cache and keyring of the test's own."""
        root = os.path.join(self.work, self.name, 'apt-state')
        for folder in ('lists/partial', 'cache/archives/partial', 'etc/sources.list.d',
                       'etc/preferences.d', 'etc/trusted.gpg.d'):
            os.makedirs(os.path.join(root, folder), exist_ok=True)
        keyring = os.path.join(root, 'keyring.gpg')
        shutil.copy(os.path.join(self.repository, f'{ARGS.package}-archive-keyring.gpg'), keyring)
        port = self.server.server_address[1]
        with open(os.path.join(root, 'etc', 'sources.list'), 'w') as file:
            file.write(f'deb [signed-by={keyring}] http://127.0.0.1:{port}/{self.name}/apt/ '
                       f'{suite or this_release()} main\n')
        options = [
            '-o', f'Dir::Etc::SourceList={root}/etc/sources.list',
            '-o', f'Dir::Etc::SourceParts={root}/etc/sources.list.d',
            '-o', f'Dir::Etc::PreferencesParts={root}/etc/preferences.d',
            '-o', f'Dir::Etc::Trusted={root}/etc/trusted.gpg',
            '-o', f'Dir::Etc::TrustedParts={root}/etc/trusted.gpg.d',
            '-o', f'Dir::State::Lists={root}/lists',
            '-o', f'Dir::Cache={root}/cache',
            '-o', 'APT::Sandbox::User=root',
            '-o', 'Acquire::http::Proxy=DIRECT',
            '-o', 'Debug::NoLocking=1',
        ]
        if status:
            options += ['-o', f'Dir::State::status={status}']
        result = subprocess.run(['apt-get', *options, *arguments], capture_output=True, text=True,
                                cwd=cwd)
        if check:
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result

    def test_signed_repository_install_and_upgrade(self):
        version = ARGS.version
        self.publish(ARGS.deb)
        for name in ('InRelease', 'Release', 'Release.gpg', 'main/binary-%s/Packages'
                     % run(['dpkg', '--print-architecture']).strip()):
            self.assertTrue(os.path.isfile(os.path.join(self.repository, 'dists', this_release(),
                                                        name)))
        # The clear-signed index verifies against the exported key, and names the packages'
        # index with its hash.
        with open(os.path.join(self.repository, 'dists', this_release(), 'Release')) as file:
            release = file.read()
        self.assertIn(f'Origin: {ARGS.origin}\n', release)
        self.assertRegex(release, r'SHA256:\n( \S+ +\d+ main/binary-\w+/Packages\n)+')

        update = self.apt('update')
        self.assertNotIn('W:', update.stderr)

        simulated = self.apt('-s', 'install', ARGS.package).stdout
        self.assertRegex(simulated, rf'(?m)^Inst {re.escape(ARGS.package)} \({re.escape(version)} ')
        downloads = os.path.join(self.work, 'downloads')
        os.makedirs(downloads, exist_ok=True)
        self.apt('download', ARGS.package, cwd=downloads)
        fetched = os.listdir(downloads)
        self.assertEqual(len(fetched), 1, fetched)
        with open(os.path.join(downloads, fetched[0]), 'rb') as got, open(ARGS.deb, 'rb') as built:
            self.assertEqual(hashlib.sha256(got.read()).hexdigest(),
                             hashlib.sha256(built.read()).hexdigest())

        # A till with version 1 installed (a dpkg status of its own: the machine's, plus this
        # package) sees version 2 as soon as it is added.
        status = os.path.join(self.work, 'status')
        with open('/var/lib/dpkg/status') as machine, open(status, 'w') as file:
            file.write(machine.read().rstrip('\n') + '\n\n')
            file.write(run(['dpkg-deb', '-f', ARGS.deb]).replace(
                'Package: ' + ARGS.package + '\n',
                'Package: ' + ARGS.package + '\nStatus: install ok installed\n', 1))
        self.assertNotRegex(self.apt('-s', 'upgrade', status=status).stdout,
                            rf'(?m)^Inst {re.escape(ARGS.package)} ')
        newer = re.sub(r'^(\d+)\.(\d+)', lambda m: f'{m[1]}.{int(m[2]) + 1}', version)
        self.publish(with_version(ARGS.deb, newer, self.work))
        self.apt('update')
        upgrade = self.apt('-s', 'upgrade', status=status).stdout
        self.assertRegex(upgrade, rf'(?m)^Inst {re.escape(ARGS.package)} '
                                  rf'\[{re.escape(version)}\] \({re.escape(newer)} ')
        # Both versions stay in the pool.
        self.assertEqual(len(os.listdir(os.path.join(self.repository, 'pool', this_release(),
                                                     'main', ARGS.package[0], ARGS.package))), 2)

    def test_each_release_has_its_suite(self):
        # The same version built for two releases: each suite offers its own build only, and
        # publishing one suite leaves the other as it was.
        other = 'bookworm' if this_release() != 'bookworm' else 'trixie'
        other_version = re.sub(r'~deb\d+$', '', ARGS.version) + '~other'
        self.publish(ARGS.deb)
        self.publish(with_version(ARGS.deb, other_version, self.work), suite=other)
        for suite, version in ((this_release(), ARGS.version), (other, other_version)):
            with self.subTest(suite=suite):
                shutil.rmtree(os.path.join(self.work, self.name, 'apt-state', 'lists'), True)
                self.apt('update', suite=suite)
                simulated = self.apt('-s', 'install', ARGS.package, suite=suite).stdout
                self.assertRegex(simulated, rf'(?m)^Inst {re.escape(ARGS.package)} '
                                            rf'\({re.escape(version)} ')

    def test_tampered_or_foreign_indices_are_refused(self):
        self.publish(ARGS.deb)
        self.apt('update')
        architecture = run(['dpkg', '--print-architecture']).strip()
        packages = os.path.join(self.repository, 'dists', this_release(), 'main',
                                f'binary-{architecture}', 'Packages')
        # A Packages file changed after signing: it names another size for the package.
        with open(packages) as file:
            text = file.read()
        with open(packages, 'w') as file:
            file.write(re.sub(r'^Size: ', 'Size: 1', text, count=1, flags=re.M))
        run(['gzip', '-9nkf', packages])
        shutil.rmtree(os.path.join(self.work, self.name, 'apt-state', 'lists'))
        refused = self.apt('update', check=False)
        self.assertNotEqual(refused.returncode, 0)
        self.assertRegex(refused.stdout + refused.stderr,
                         r'Hash Sum mismatch|File has unexpected size')
        self.assertNotEqual(self.apt('-s', 'install', ARGS.package, check=False).returncode, 0)

        # Indices signed by a key that the till does not trust.
        other_home = self.homes[1]
        other = make_key(other_home, 'Someone else')
        self.publish(ARGS.deb)
        keyring = os.path.join(self.repository, f'{ARGS.package}-archive-keyring.gpg')
        with open(keyring, 'rb') as file:
            trusted = file.read()
        self.publish(ARGS.deb, key=other, gnupg=other_home)
        with open(keyring, 'wb') as file:
            file.write(trusted)
        shutil.rmtree(os.path.join(self.work, self.name, 'apt-state', 'lists'))
        refused = self.apt('update', check=False)
        self.assertNotEqual(refused.returncode, 0)
        # apt 3.0 says "Missing key", earlier releases NO_PUBKEY.
        self.assertRegex(refused.stdout + refused.stderr, r'NO_PUBKEY|Missing key')
        self.assertNotEqual(self.apt('-s', 'install', ARGS.package, check=False).returncode, 0)

    def test_missing_key_is_refused(self):
        env = dict(os.environ, GNUPGHOME=self.gnupg)
        env.pop('QELTO_APT_SIGNING_KEY', None)
        target = os.path.join(self.work, self.name, 'unsigned')
        result = subprocess.run([ARGS.script, '--repository', target, '--suite', this_release(),
                                 '--origin', ARGS.origin,
                                 '--label', ARGS.label, '--package', ARGS.package, ARGS.deb],
                                env=env, capture_output=True, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn('QELTO_APT_SIGNING_KEY', result.stderr)
        self.assertFalse(os.path.exists(target))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ('deb', 'script', 'package', 'version', 'origin', 'label', 'work'):
        parser.add_argument('--' + option, required=True)
    ARGS = parser.parse_args()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(repository)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == '__main__':
    main()
