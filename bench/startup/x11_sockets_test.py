#!/usr/bin/env python3
"""The benchmark keeps its desktops' X socket files when another X server on the machine takes
them away (as one does that starts on a display number while the last server on it ends).

Runs `startup_bench.py startup` with the arguments given, and meanwhile, in this (the machine's)
mount namespace, unlinks every X socket file in /tmp/.X11-unix whose server runs under the
benchmark. The engine's web process reaches the X server through that file only: without
private socket files, the programs under test end without a paint and the benchmark fails.
"""

import os
import socket
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bench_support as support  # noqa: E402

SOCKETS = '/tmp/.X11-unix'


def listener_of(path):
    """The process listening on the socket file, or None."""
    with socket.socket(socket.AF_UNIX) as client:
        try:
            client.connect(path)
        except OSError:
            return None
        credentials = client.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, 12)
        return struct.unpack('3i', credentials)[0]


def main():
    bench = subprocess.Popen([sys.executable, os.path.join(HERE, 'startup_bench.py'), 'startup']
                             + sys.argv[1:], stdout=subprocess.PIPE, text=True)
    taken = []
    while bench.poll() is None:
        under_bench = set(support.descendants(bench.pid))
        for name in os.listdir(SOCKETS) if os.path.isdir(SOCKETS) else []:
            path = os.path.join(SOCKETS, name)
            if listener_of(path) in under_bench:
                os.unlink(path)
                taken.append(path)
        time.sleep(0.02)
    output = bench.stdout.read()
    print(output)
    if bench.returncode != 0:
        print(f'the benchmark failed ({bench.returncode}); socket files taken away: {taken}')
        return 1
    if 'exec -> first paint of the bootstrap page' not in output:
        print('the benchmark gave no first paint')
        return 1
    print(f'the benchmark measured; socket files of its desktops seen here: {taken or "none"}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
