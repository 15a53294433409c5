#!/usr/bin/env python3
"""Start-up of the shell against a bare WebKitGTK 6.0 program, side by side in one run.

Both open a 1280x820 window on the same bootstrap page from a custom scheme and print
"paint <address>" on their first painted frame (two animation frames after document start).
Figures, for each program, as medians over alternating runs on one private desktop:
  - time from exec to first paint;
  - peak resident memory of the whole process tree (the program and the web processes it starts),
    and the same once settled (the last sample, a while after the first paint);
  - for the shell, the wall time of a second launch, from exec until it exits.
The hosted application is offline (nothing listens on the start address), so both stay on the
offline screen: the same page, the same work.
"""

import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests',
                                'linux'))
import window_tests  # noqa: E402  (the desktop: Xvfb, openbox, private D-Bus, XDG folders)

PAGE_SIZE = os.sysconf('SC_PAGE_SIZE')


def tree_rss(root_pid):
    """Resident bytes of `root_pid` and all of its descendants."""
    children = {}
    rss = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as stat:
                fields = stat.read().rsplit(')', 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
            rss[int(entry)] = int(fields[21]) * PAGE_SIZE
        except (OSError, IndexError, ValueError):
            continue
    total, pending = 0, [root_pid]
    while pending:
        pid = pending.pop()
        total += rss.get(pid, 0)
        pending.extend(children.get(pid, []))
    return total


class measured_run:
    def __init__(self, command, env, settle):
        self.peak = 0
        self.settled = 0  # the last sample, once the page has settled
        self.first_paint = None
        started = time.monotonic()
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        painted = threading.Event()

        def read():
            for line in self.process.stdout:
                if line.startswith('paint ') and self.first_paint is None:
                    self.first_paint = time.monotonic() - started
                    painted.set()

        threading.Thread(target=read, daemon=True).start()
        deadline = time.monotonic() + 60
        settle_end = None
        while time.monotonic() < deadline:
            self.settled = tree_rss(self.process.pid)
            self.peak = max(self.peak, self.settled)
            if painted.is_set() and settle_end is None:
                settle_end = time.monotonic() + settle
            if settle_end is not None and time.monotonic() > settle_end:
                break
            time.sleep(0.01)
        if self.first_paint is None:
            raise RuntimeError(f'{command[0]} did not paint')

    def stop(self):
        self.process.kill()
        self.process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--shell', required=True)
    parser.add_argument('--bare', required=True)
    parser.add_argument('--page', required=True)
    parser.add_argument('--start', required=True)
    parser.add_argument('--runs', type=int, default=7)
    parser.add_argument('--settle', type=float, default=1.5,
                        help='seconds of memory sampling after the first paint')
    args = parser.parse_args()

    desktop = window_tests.desktop()
    try:
        shell_paint, bare_paint, shell_peak, bare_peak, second_launch = [], [], [], [], []
        shell_settled, bare_settled = [], []
        for _ in range(args.runs):
            bare = measured_run([args.bare, args.page], desktop.env, args.settle)
            bare.stop()
            bare_paint.append(bare.first_paint)
            bare_peak.append(bare.peak)
            bare_settled.append(bare.settled)

            shell = measured_run([args.shell, args.start], desktop.env, args.settle)
            shell_paint.append(shell.first_paint)
            shell_peak.append(shell.peak)
            shell_settled.append(shell.settled)
            started = time.monotonic()
            status = subprocess.run([args.shell, args.start], env=desktop.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    timeout=30).returncode
            second_launch.append(time.monotonic() - started)
            if status != 0:
                raise RuntimeError(f'second launch ended with {status}')
            shell.stop()

        median = statistics.median
        mib = 1024 * 1024
        print(f'runs: {args.runs} of each, alternating')
        print(f'first paint   shell {median(shell_paint) * 1000:7.1f} ms   '
              f'bare {median(bare_paint) * 1000:7.1f} ms   '
              f'ratio {median(shell_paint) / median(bare_paint):.3f} (goal <= 1.05)')
        print(f'peak RSS tree shell {median(shell_peak) / mib:7.1f} MiB  '
              f'bare {median(bare_peak) / mib:7.1f} MiB  '
              f'difference {(median(shell_peak) - median(bare_peak)) / mib:+.1f} MiB '
              f'(goal <= +3)')
        print(f'settled RSS   shell {median(shell_settled) / mib:7.1f} MiB  '
              f'bare {median(bare_settled) / mib:7.1f} MiB  '
              f'difference {(median(shell_settled) - median(bare_settled)) / mib:+.1f} MiB '
              f'({args.settle} s after the first paint)')
        print(f'second launch {median(second_launch) * 1000:7.1f} ms = '
              f'{median(second_launch) / median(shell_paint) * 100:.1f} % of the first '
              f'launch to first paint (goal <= 10 %)')
        print('all first paints (ms): shell ' +
              ' '.join(f'{value * 1000:.0f}' for value in shell_paint) + ' | bare ' +
              ' '.join(f'{value * 1000:.0f}' for value in bare_paint))
    finally:
        desktop.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
