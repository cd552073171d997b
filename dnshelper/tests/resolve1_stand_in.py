#!/usr/bin/python3
# A small org.freedesktop.resolve1 for tests: links 2 and 3 exist; every call is kept in order
# and told back by Calls() as text ("SetLinkDNS 2 127.0.0.1 ::1", "RevertLink 3", "FlushCaches").
# Link 3 refuses servers when the environment says so. Runs on the bus DBUS_SYSTEM_BUS_ADDRESS names.
import os
import socket

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = "org.freedesktop.resolve1.Manager"


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/resolve1")
        self.calls = []

    def link(self, index):
        if index not in (2, 3):
            raise dbus.exceptions.DBusException(f"Link {index} not known",
                                                name="org.freedesktop.resolve1.NoSuchLink")

    @dbus.service.method(MANAGER, in_signature="ia(iay)", out_signature="")
    def SetLinkDNS(self, index, addresses):
        self.link(index)
        if index == 3 and os.environ.get("REFUSE_LINK_3"):
            raise dbus.exceptions.DBusException("Link 3 is managed elsewhere",
                                                name="org.freedesktop.DBus.Error.AccessDenied")
        texts = [socket.inet_ntop(int(family), bytes(bytearray(raw))) for family, raw in addresses]
        self.calls.append(" ".join(["SetLinkDNS", str(int(index))] + texts))

    @dbus.service.method(MANAGER, in_signature="i", out_signature="")
    def RevertLink(self, index):
        self.link(index)
        self.calls.append(f"RevertLink {int(index)}")

    @dbus.service.method(MANAGER, in_signature="", out_signature="")
    def FlushCaches(self):
        self.calls.append("FlushCaches")

    @dbus.service.method("quillot.corvane.Test", in_signature="", out_signature="as")
    def Calls(self):
        return self.calls


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
manager = Manager(bus)
name = dbus.service.BusName("org.freedesktop.resolve1", bus)
GLib.MainLoop().run()
