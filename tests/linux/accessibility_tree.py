#!/usr/bin/python3
"""Prints, as JSON, the role and name of every node that AT-SPI shows for the application whose
name is the first argument: what a screen reader finds."""

import json
import sys

import pyatspi


def nodes_of(node, depth=0):
    found = [{'role': node.getRoleName(), 'name': node.name, 'depth': depth}]
    for index in range(node.childCount if depth < 60 else 0):
        child = node.getChildAtIndex(index)
        if child is not None:
            found.extend(nodes_of(child, depth + 1))
    return found


desktop = pyatspi.Registry.getDesktop(0)
applications = [desktop.getChildAtIndex(index) for index in range(desktop.childCount)]
found = [nodes_of(app) for app in applications if app is not None and app.name == sys.argv[1]]
print(json.dumps(found[0] if found else []))
