#!/usr/bin/python3
# A small org.freedesktop.resolve1 for the application's tests, on the bus DBUS_SYSTEM_BUS_ADDRESS
# names. RESOLVE1_SETUP (JSON) gives its state: {"global": [...], "dnsOverTLS": "no",
# "links": {"2": {"dns": [...], "defaultRoute": true, "dnsOverTLS": "no"}}}. SetLinkDNS and
# RevertLink change a link's servers as resolved does, FlushCaches is counted.
import json
import os
import socket

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = "org.freedesktop.resolve1.Manager"
LINK = "org.freedesktop.resolve1.Link"
PROPERTIES = "org.freedesktop.DBus.Properties"
setup = json.loads(os.environ.get("RESOLVE1_SETUP", "{}"))


def address(text):
    family = socket.AF_INET6 if ":" in text else socket.AF_INET
    return dbus.Int32(family), dbus.Array(bytearray(socket.inet_pton(family, text)), signature="y")


class Link(dbus.service.Object):
    def __init__(self, bus, index, state):
        super().__init__(bus, f"/org/freedesktop/resolve1/link/_3{index}")
        self.index = index
        self.state = state
        self.learned = list(state.get("dns", []))

    def properties(self):
        return {
            "DNS": dbus.Array([address(a) for a in self.state.get("dns", [])], signature="(iay)"),
            "DefaultRoute": dbus.Boolean(self.state.get("defaultRoute", False)),
            "DNSOverTLS": dbus.String(self.state.get("dnsOverTLS", "no")),
        }

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/resolve1")
        self.links = {int(i): Link(bus, int(i), state) for i, state in setup.get("links", {}).items()}
        self.flushes = 0

    def link(self, index):
        if index not in self.links:
            raise dbus.exceptions.DBusException(f"Link {index} not known", name="org.freedesktop.resolve1.NoSuchLink")
        return self.links[index]

    def properties(self):
        servers = [(dbus.Int32(0),) + address(a) for a in setup.get("global", [])]
        for index, link in sorted(self.links.items()):
            servers += [(dbus.Int32(index),) + address(a) for a in link.state.get("dns", [])]
        return {"DNS": dbus.Array(servers, signature="(iiay)"),
                "DNSOverTLS": dbus.String(setup.get("dnsOverTLS", "no"))}

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()

    @dbus.service.method(MANAGER, in_signature="i", out_signature="o")
    def GetLink(self, index):
        return dbus.ObjectPath(self.link(index).__dbus_object_path__)

    @dbus.service.method(MANAGER, in_signature="ia(iay)", out_signature="")
    def SetLinkDNS(self, index, addresses):
        self.link(index).state["dns"] = [socket.inet_ntop(int(f), bytes(bytearray(raw))) for f, raw in addresses]

    @dbus.service.method(MANAGER, in_signature="i", out_signature="")
    def RevertLink(self, index):
        link = self.link(index)
        link.state["dns"] = list(link.learned)

    @dbus.service.method(MANAGER, in_signature="", out_signature="")
    def FlushCaches(self):
        self.flushes += 1


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
manager = Manager(bus)
name = dbus.service.BusName("org.freedesktop.resolve1", bus)
GLib.MainLoop().run()
