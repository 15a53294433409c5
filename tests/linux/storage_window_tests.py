#!/usr/bin/env python3
"""Window tests of the profile check at start: a damaged local-storage or IndexedDB database of
the hosted application is moved aside, byte for byte, before the engine could replace it, and
the application starts on empty storage that works."""

import glob
import os
import re
import sys

import window_tests
from window_tests import start_origin, wait_until

PROFILE = 'com.ostrelpos.desktop'

# Opens (creating when new) the "sales" database with its one store and gives the value under
# "unsynced", or null.
READ_SALE = ('new Promise((ok, no) => { const r = indexedDB.open("sales", 1);'
             ' r.onupgradeneeded = () => r.result.createObjectStore("s");'
             ' r.onerror = () => no(r.error); r.onsuccess = () => {'
             ' const get = r.result.transaction("s").objectStore("s").get("unsynced");'
             ' get.onsuccess = () => { r.result.close(); ok(get.result ?? null); };'
             ' get.onerror = () => no(get.error); }; })')


def write_sale(value):
    return ('new Promise((ok, no) => { const r = indexedDB.open("sales", 1);'
            ' r.onupgradeneeded = () => r.result.createObjectStore("s");'
            ' r.onerror = () => no(r.error); r.onsuccess = () => {'
            ' const t = r.result.transaction("s", "readwrite");'
            f' t.objectStore("s").put("{value}", "unsynced");'
            ' t.oncomplete = () => { r.result.close(); ok(1); }; t.onerror = () => no(t.error); };'
            ' })')


class damaged_storage(window_tests.window_test):
    def databases(self):
        storage = os.path.join(self.desktop.env['XDG_DATA_HOME'], PROFILE, 'storage')
        return (glob.glob(os.path.join(storage, '*', '*', 'LocalStorage', 'localstorage.sqlite3'))
                + glob.glob(os.path.join(storage, '*', '*', 'IndexedDB', '*',
                                         'IndexedDB.sqlite3')))

    def session(self):
        run = self.launch()
        run.wait_load(start_origin() + '/')
        return run

    def test_damaged_local_storage_and_indexeddb_are_kept_and_the_app_starts_empty(self):
        self.serve()
        first = self.session()
        first.eval('localStorage.setItem("drawer", "open"); 0')
        self.assertEqual(first.settle(write_sale('sale 1')), {'ok': True, 'value': 1})
        network = window_tests.profile.__dict__['network_process'](self, first)
        self.assertEqual(first.close_window(), 0)
        # The damage is done once nothing holds the files: a network process still closing them
        # would write them again (a WAL checkpoint rewrites the database's first page).
        wait_until(lambda: window_tests.process_state(network) in (None, 'Z'),
                   what='the network process')
        databases = self.databases()
        self.assertEqual(len(databases), 2, databases)
        # The database and, when the engine left one, its WAL (which would otherwise still hold
        # every page, and SQLite would read a sound database through it).
        damaged = {}
        for number, database in enumerate(databases):
            damaged[database] = {}
            for suffix in ('', '-wal'):
                if suffix and not os.path.exists(database + suffix):
                    continue
                garbage = f'damaged {number}{suffix} '.encode() * 600
                with open(database + suffix, 'wb') as file:
                    file.write(garbage)
                damaged[database][suffix] = garbage

        second = self.session()
        self.assertIsNone(second.eval('localStorage.getItem("drawer")'))
        self.assertEqual(second.settle(READ_SALE), {'ok': True, 'value': None})
        # Empty storage that works: a new write lasts into the next start.
        second.eval('localStorage.setItem("drawer", "closed"); 0')
        self.assertEqual(second.settle(write_sale('sale 2')), {'ok': True, 'value': 1})
        self.assertEqual(second.close_window(), 0)
        reports = [line for line in second.stderr if 'not a sound database' in line]
        self.assertEqual(len(reports), 2, second.stderr)
        for database, files in damaged.items():
            folder = os.path.dirname(database)
            [aside] = [name for name in os.listdir(folder) if re.search(r'\.damaged-\S+Z$', name)]
            self.assertRegex(aside, r'\.sqlite3\.damaged-\d{8}T\d{6}Z$')
            for suffix, garbage in files.items():
                with open(os.path.join(folder, aside + suffix), 'rb') as kept:
                    self.assertEqual(kept.read(), garbage)  # byte for byte, with its WAL
            self.assertIn(f'{database} is not a sound database: moved aside to '
                          f'{os.path.join(folder, aside)}', reports)

        third = self.session()
        self.assertEqual(third.eval('localStorage.getItem("drawer")'), 'closed')
        self.assertEqual(third.settle(READ_SALE), {'ok': True, 'value': 'sale 2'})
        self.assertEqual(third.close_window(), 0)
        self.assertFalse([line for line in third.stderr if 'sound database' in line])


if __name__ == '__main__':
    sys.exit(window_tests.main(globals()))
