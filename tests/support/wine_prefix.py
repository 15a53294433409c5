"""The wine server of one prefix and the programs that run in it, for the Python tests that drive
Windows programs under Wine.

A server started on demand ends as soon as its last program has ended (Debian's wineserver runs
with -p0): a test that runs one program after another would then boot a session for each and meet
servers on their way out. These tests keep one server for as long as they run instead.
"""

import os
import subprocess


def start_server(env):
    """A server for env's WINEPREFIX that stays until stop_server; returns once it listens."""
    subprocess.run(['wineserver', '-p'], env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def stop_server(env):
    """Ends the prefix's server and everything running in it; returns once the server has
    exited and saved the registry."""
    subprocess.run(['wineserver', '-k'], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def direct(arguments):
    """The command line with a bare program name (reg, cmd, winepath, msiexec) made that
    program's path in the system folder. Under a bare name wine starts start.exe, which starts the
    program through ShellExecuteEx: a second process start per call, and the one that fails now
    and then under load ("ShellExecuteEx failed: Internal error")."""
    first, *rest = arguments
    if not any(character in first for character in '\\/.'):
        first = 'C:\\windows\\system32\\' + first + '.exe'
    return [first, *rest]


def running(prefix, marker):
    """Process ids of the programs running in `prefix` whose command line holds `marker`."""
    wanted = b'\0WINEPREFIX=' + os.fsencode(prefix) + b'\0'
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f'/proc/{entry}/environ', 'rb') as file:
                if wanted not in b'\0' + file.read():
                    continue
            with open(f'/proc/{entry}/cmdline', 'rb') as file:
                command = file.read().replace(b'\0', b' ').decode('utf-8', 'replace')
        except OSError:  # ended meanwhile, or not ours to read
            continue
        if marker in command:
            found.append(int(entry))
    return found
