#!/usr/bin/env python3
"""The installed program on a virtual X server of its own, in a clean root file system: its window
comes up and paints the offline screen (nothing answers at the start address there); with
--at-spi, the screen's heading and its button are on AT-SPI, as a screen reader finds them. Run by
tests/package/clean_install.sh; exits 0 when all holds."""

import argparse
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import virtual_display  # noqa: E402
import waiting  # noqa: E402

WAIT = 30.0
TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'linux',
                    'accessibility_tree.py')


def output(command, env):
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=WAIT).stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--executable', required=True)
    parser.add_argument('--product', required=True)
    parser.add_argument('--at-spi', action='store_true')
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix='qelto-installed-')
    processes = []
    try:
        server, display = virtual_display.start_xvfb()
        processes.append(server)
        env = {'PATH': '/usr/bin:/bin', 'DISPLAY': ':' + display, 'HOME': root,
               'XDG_RUNTIME_DIR': root, 'GDK_BACKEND': 'x11', 'GSETTINGS_BACKEND': 'memory',
               'LANG': 'C.UTF-8'}
        bus = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--print-address=1'],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               env=env)
        processes.append(bus)
        env['DBUS_SESSION_BUS_ADDRESS'] = bus.stdout.readline().strip()
        processes.append(subprocess.Popen(['openbox', '--sm-disable'], env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if args.at_spi:
            processes.append(subprocess.Popen(
                ['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'], env=env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        else:
            env.update({'NO_AT_BRIDGE': '1', 'GTK_A11Y': 'none'})
        program = subprocess.Popen([f'/usr/bin/{args.executable}'], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        processes.append(program)
        window = waiting.wait_until(lambda: output(
            ['xdotool', 'search', '--onlyvisible', '--name', f'^{args.product}$'], env).split(),
            what='the main window', timeout=WAIT)[0]
        shot = os.path.join(root, 'window.png')
        converter = 'magick' if os.path.exists('/usr/bin/magick') else 'convert'
        waiting.wait_until(lambda: output(['import', '-window', window, shot], env) == '' and int(
            output([converter, shot, '-format', '%k', 'info:'], env) or 0) > 16,
            what='the offline screen to paint', timeout=WAIT)
        print(f'installed: the window of /usr/bin/{args.executable} shows the offline screen')
        if args.at_spi:
            heading = ['heading', f"Can't reach {args.product}"]

            def nodes():
                found = json.loads(output(['/usr/bin/python3', TREE, args.executable], env) or
                                   '[]')
                return found if heading in [[n['role'], n['name']] for n in found] else None

            found = waiting.wait_until(nodes, what="the offline screen's heading on AT-SPI",
                                       timeout=WAIT)
            buttons = [n for n in found if n['role'] in ('button', 'push button')]
            if not buttons:
                print(f'installed: no button on AT-SPI: {found}', file=sys.stderr)
                return 1
            print(f"installed: on AT-SPI: heading {heading[1]!r}, button {buttons[0]['name']!r}")
        return 0
    finally:
        for process in reversed(processes):
            process.kill()
            process.wait()
        subprocess.run(['rm', '-rf', root])


if __name__ == '__main__':
    sys.exit(main())
