"""A virtual X server of a test's own."""

import os
import subprocess


def start_xvfb():
    """Starts Xvfb on the first free display: its process, and the display's number as text
    (empty when the server did not start).

    The server does not reset when its last client leaves: a reset closes every connection still
    being set up, so a window manager that is still connecting when a poll for it comes and goes
    would be turned away. And its keyboard is already the one that xdotool's keys come from: the
    first such key switches the server's keyboard map, and a window manager told of that lets go
    of its key bindings and takes them again, so that a key pressed meanwhile (Alt+F4) goes past
    them to the window."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1600x1000x24', '-nolisten', 'tcp',
         '-noreset'], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as displays:
        display = displays.readline().strip()
    if display:
        subprocess.run(['xdotool', 'key', 'shift'], env=dict(os.environ, DISPLAY=':' + display),
                       check=True)
    return server, display
