#!/usr/bin/python3
"""A desktop notification server (org.freedesktop.Notifications) for the window tests, on the
session bus it is started on. Prints each notification as a JSON line; a line "click <id>" on
standard input clicks that notification, as the user would."""

import json
import sys

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """<node><interface name="org.freedesktop.Notifications">
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/>
<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
<arg type="as" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
<arg type="u" direction="out"/></method>
<method name="CloseNotification"><arg type="u" direction="in"/></method>
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
<arg type="s" direction="out"/><arg type="s" direction="out"/></method>
<signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
<signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>"""
PATH = '/org/freedesktop/Notifications'
connection = Gio.bus_get_sync(Gio.BusType.SESSION)
shown = {}


def on_call(conn, sender, path, interface, method, parameters, invocation):
    if method == 'Notify':
        app_name, _, _, summary, body, actions, _, _ = parameters.unpack()
        ident = len(shown) + 1
        shown[ident] = actions
        print(json.dumps({'id': ident, 'app_name': app_name, 'summary': summary, 'body': body,
                          'actions': actions}), flush=True)
        invocation.return_value(GLib.Variant('(u)', (ident,)))
    elif method == 'GetCapabilities':
        invocation.return_value(GLib.Variant('(as)', (['actions', 'body'],)))
    elif method == 'GetServerInformation':
        invocation.return_value(GLib.Variant('(ssss)', ('test', 'qelto', '1', '1.2')))
    else:
        invocation.return_value(None)


def on_input(channel, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    verb, _, ident = line.strip().partition(' ')
    if verb == 'click':
        connection.emit_signal(None, PATH, 'org.freedesktop.Notifications', 'ActionInvoked',
                               GLib.Variant('(us)', (int(ident), 'default')))
    return True


node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
connection.register_object(PATH, node.interfaces[0], on_call, None, None)
Gio.bus_own_name_on_connection(connection, 'org.freedesktop.Notifications',
                               Gio.BusNameOwnerFlags.NONE,
                               lambda *_: print('ready', flush=True), None)
loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP,
                  on_input)
loop.run()
