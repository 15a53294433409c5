#!/usr/bin/python3
"""A second program for the window tests: a GTK 4 window whose label can be dragged, carrying
the files named on the command line (as a file manager's drag does: a file list and its
text/uri-list form). Prints "ready" once its window is on screen."""

import sys

import gi

gi.require_version('Gdk', '4.0')
gi.require_version('Gtk', '4.0')
from gi.repository import Gdk, Gio, GLib, GObject, Gtk  # noqa: E402


def on_activate(app):
    window = Gtk.ApplicationWindow(application=app, title='drag source')
    window.set_default_size(300, 200)
    label = Gtk.Label(label='drag me')
    label.set_size_request(300, 200)
    files = [Gio.File.new_for_path(path) for path in sys.argv[1:]]
    uris = ''.join(f.get_uri() + '\r\n' for f in files).encode()
    source = Gtk.DragSource(actions=Gdk.DragAction.COPY)

    def prepare(*_):
        file_list = Gdk.FileList.new_from_list(files)
        return Gdk.ContentProvider.new_union([
            Gdk.ContentProvider.new_for_value(GObject.Value(Gdk.FileList, file_list)),
            Gdk.ContentProvider.new_for_bytes('text/uri-list', GLib.Bytes.new(uris)),
        ])

    source.connect('prepare', prepare)
    label.add_controller(source)
    window.set_child(label)
    window.connect('map', lambda *_: print('ready', flush=True))
    window.present()


app = Gtk.Application(application_id=None, flags=Gio.ApplicationFlags.NON_UNIQUE)
app.connect('activate', on_activate)
sys.exit(app.run([sys.argv[0]]))
