#!/usr/bin/env python3
"""The areas under src/ include each other in one direction only: no chain of #include lines
leads from an area back to itself, and every include points down the layers: the entry point
above the shell, the shell above the platform layers, each system's layer above the platform
interface, and all of them above the platform-free areas. The platform interface
(src/platform/*.hpp) is an area of its own, apart from each system's layer under
src/platform/<os>/."""

import re
import subprocess
import sys


def area(path):
    parts = path.split('/')
    if parts[1] == 'platform':
        return 'platform/' + parts[2] if len(parts) > 3 else 'platform'
    return parts[1] if len(parts) > 2 else 'main'


# The platform-free areas, below every platform layer.
PLATFORM_FREE = {'handoff', 'json', 'pages', 'policy', 'site_settings', 'text', 'url', 'values',
                 'webview'}


def rank(name):
    """An area's height in the layers, from the top: the entry point, the shell, each system's
    layer, the platform interface, the platform-free areas. None for an area not placed yet (only
    the circle test holds for it)."""
    if name in PLATFORM_FREE:
        return 0
    if name == 'platform':
        return 1
    if name.startswith('platform/'):
        return 2
    return {'shell': 3, 'main': 4}.get(name)


def points_up(source, target):
    """True when an include from area `source` to area `target` goes against the layers."""
    low, high = rank(source), rank(target)
    return low is not None and high is not None and high > low


def main():
    files = subprocess.run(['git', 'ls-files', '--', 'src/*.cpp', 'src/*.hpp'], cwd=sys.argv[1],
                           check=True, capture_output=True, text=True).stdout.split()
    edges = {}  # (from area, to area) -> one include that makes the edge
    for path in files:
        with open(f'{sys.argv[1]}/{path}', encoding='utf-8') as source:
            for included in re.findall(r'^#include "(src/[^"]+)"', source.read(), re.M):
                if area(path) != area(included):
                    edges.setdefault((area(path), area(included)), f'{path} includes {included}')
    upward = sorted(edge for pair, edge in edges.items() if points_up(*pair))
    if upward:
        print('includes that point up the layers:', file=sys.stderr)
        for edge in upward:
            print(f'  {edge}', file=sys.stderr)
        return 1
    reaches = {}
    for start, end in edges:
        reaches.setdefault(start, set()).add(end)

    def path_back(start):
        stack = [(start, [start])]
        seen = set()
        while stack:
            node, trail = stack.pop()
            for nxt in sorted(reaches.get(node, ())):
                if nxt == start:
                    return trail + [start]
                if nxt not in seen:
                    seen.add(nxt)
                    stack.append((nxt, trail + [nxt]))
        return None

    for start in sorted(reaches):
        cycle = path_back(start)
        if cycle:
            print('areas that include each other in a circle:', file=sys.stderr)
            for a, b in zip(cycle, cycle[1:]):
                print(f'  {a} -> {b}: {edges[(a, b)]}', file=sys.stderr)
            return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
