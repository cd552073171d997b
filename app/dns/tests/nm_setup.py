#!/usr/bin/python3
# Fills python3-dbusmock's NetworkManager on the bus of argv[1] from the JSON of argv[2]:
# {"connections": [{"uuid", "id", "dns": [IPv4...], "device": "eth0", "primary": bool,
#   "dnsOverTLS": int}], "dns": [{"interface", "nameservers": [...], "vpn": bool}],
#  "vpns": [{"uuid", "id", "type": "wireguard" or "vpn", "serviceType", "data": {...},
#   "endpoints": [...], "device": "wg0", "activeState": int}], "state": int,
#  "wifi": [{"device": "wlan0", "ssid", "security": 0 (open) or 256 (WPA2 Personal), "gateway",
#   "gateway6", "primary": bool}], "primaryActive": "ac_wlan0" or "/"}.
# Connections take "gateway" and "gateway6" too. Run again on the same bus, it adds to what is
# there; the primary connection changes with a PropertiesChanged signal, as NetworkManager's does.
import json
import socket
import sys

import dbus

NM = "org.freedesktop.NetworkManager"
MOCK = "org.freedesktop.DBus.Mock"
bus = dbus.bus.BusConnection(sys.argv[1])
setup = json.loads(sys.argv[2])
manager = bus.get_object(NM, "/org/freedesktop/NetworkManager")
mock = dbus.Interface(manager, MOCK)
settings = dbus.Interface(bus.get_object(NM, "/org/freedesktop/NetworkManager/Settings"), NM + ".Settings")



def set_primary(path):
    try:
        manager.Get(NM, "PrimaryConnection", dbus_interface=dbus.PROPERTIES_IFACE)
    except dbus.exceptions.DBusException:
        manager.AddProperty(NM, "PrimaryConnection", dbus.ObjectPath("/"), dbus_interface=MOCK)
    mock.SetProperty("/org/freedesktop/NetworkManager", NM, "PrimaryConnection", dbus.ObjectPath(path))


def add_gateways(device_path, name, gateway, gateway6):
    device = dbus.Interface(bus.get_object(NM, device_path), MOCK)
    for key, interface, address in (("Ip4Config", NM + ".IP4Config", gateway), ("Ip6Config", NM + ".IP6Config", gateway6)):
        if not address:
            continue
        path = "/org/freedesktop/NetworkManager/" + key + "/" + name
        mock.AddObject(path, interface, {"Gateway": address}, dbus.Array([], signature="(ssss)"))
        device.AddProperty(NM + ".Device", key, dbus.ObjectPath(path))


for c in setup.get("connections", []):
    connection = {"id": c["id"], "uuid": c["uuid"], "type": "802-3-ethernet"}
    if "dnsOverTLS" in c:
        connection["dns-over-tls"] = dbus.Int32(c["dnsOverTLS"])
    profile = {"connection": connection, "ipv4": {"method": "auto"}}
    if c.get("dns"):
        profile["ipv4"]["dns"] = dbus.Array(
            [dbus.UInt32(int.from_bytes(socket.inet_aton(a), "little")) for a in c["dns"]], signature="u")
    path = settings.AddConnection(profile)
    if c.get("device"):
        device = mock.AddEthernetDevice("dev_" + c["device"], c["device"], 100)
        active = mock.AddActiveConnection([device], path, "/", "ac_" + c["device"], 2)
        add_gateways(device, c["device"], c.get("gateway"), c.get("gateway6"))
        if c.get("primary"):
            set_primary(active)

if "dns" in setup:
    entries = [{"interface": e["interface"], "nameservers": dbus.Array(e["nameservers"], signature="s"),
                "priority": dbus.Int32(100), "vpn": dbus.Boolean(e.get("vpn", False))} for e in setup["dns"]]
    mock.AddObject("/org/freedesktop/NetworkManager/DnsManager", NM + ".DnsManager",
                   {"Configuration": dbus.Array(entries, signature="a{sv}"), "Mode": "default"},
                   dbus.Array([], signature="(ssss)"))

for v in setup.get("vpns", []):
    connection = {"id": v["id"], "uuid": v["uuid"], "type": v["type"]}
    profile = {"connection": connection}
    if v["type"] == "wireguard":
        peers = [{"public-key": "AAAA", "endpoint": e} for e in v.get("endpoints", [])]
        profile["wireguard"] = {"peers": dbus.Array(peers, signature="a{sv}")}
    else:
        profile["vpn"] = {"service-type": v.get("serviceType", ""),
                          "data": dbus.Dictionary(v.get("data", {}), signature="ss")}
    path = settings.AddConnection(profile)
    if v.get("device"):
        device = mock.AddEthernetDevice("dev_" + v["device"], v["device"], 100)
        mock.AddActiveConnection([device], path, "/", "ac_" + v["device"], v.get("activeState", 2))

if "state" in setup:
    mock.SetGlobalConnectionState(setup["state"])

for w in setup.get("wifi", []):
    device = mock.AddWiFiDevice("dev_" + w["device"], w["device"], 100)
    ap = mock.AddAccessPoint(device, "ap_" + w["device"], w["ssid"], "3c:7c:3f:12:9a:01", 2, 2437, 54000, 80,
                             w.get("security", 0))
    profile = mock.AddWiFiConnection(device, "wifi_" + w["device"], w["ssid"], "")
    active = mock.AddActiveConnection([device], profile, ap, "ac_" + w["device"], 2)
    add_gateways(device, w["device"], w.get("gateway"), w.get("gateway6"))
    if w.get("primary"):
        set_primary(active)

if "primaryActive" in setup:
    name = setup["primaryActive"]
    set_primary("/" if name == "/" else "/org/freedesktop/NetworkManager/ActiveConnection/" + name)
