"""A virtual X server of a test's own."""

import os
import subprocess


def start_xvfb():
    """Starts Xvfb on the first free display: its process, and the display's number as text
    (empty when the server did not start). The server does not reset when its last client
    leaves: a reset closes every connection still being set up, so a window manager that is
    still connecting when a poll for it comes and goes would be turned away."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1600x1000x24', '-nolisten', 'tcp',
         '-noreset'], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as displays:
        return server, displays.readline().strip()
