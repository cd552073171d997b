#!/bin/bash
# A computer of its own for the resolved test, run inside `unshare --mount --net --pid --mount-proc
# --fork --kill-child --propagation private`: its own /run, /sys, system bus, /etc/systemd (a copy in the work folder,
# whose resolved.conf.d the setting program writes from outside), /etc/resolv.conf naming the stub,
# the real systemd-resolved trusting only the test's certificate, and the real NetworkManager
# managing one end of a veth pair with its own DNS server, 192.0.2.1, which it hands to resolved.
# Nothing of this machine's own DNS is seen or touched. Once set up it writes WORK/ready; WORK/restart restarts resolved (the setting program's systemctl asks so) and is
# answered by WORK/restarted once NetworkManager has handed resolved its server again; WORK/stop
# ends everything. Every wait is bounded.
set -eu
W=$1

waitfor() {
  for _ in $(seq 300); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "gave up waiting for: $*" >&2
  return 1
}

mount -t tmpfs tmpfs /run
mkdir -p /run/dbus /run/NetworkManager /run/systemd /run/udev/data
# The network devices of this namespace, not the machine's.
mount -t sysfs sysfs /sys
mkdir -p "$W/etc-systemd" "$W/nm-state" "$W/nm-connections"
cp -a /etc/systemd/. "$W/etc-systemd/"
mkdir -p "$W/etc-systemd/resolved.conf.d"
printf '[Resolve]\nLLMNR=no\nMulticastDNS=no\nDNSSEC=no\n' > "$W/etc-systemd/resolved.conf"
mount --bind "$W/etc-systemd" /etc/systemd
mount --bind "$W/nm-state" /var/lib/NetworkManager
printf 'nameserver 127.0.0.53\n' > "$W/resolv.conf"
mount --bind "$W/resolv.conf" /etc/resolv.conf
# The only certificate resolved trusts, where its own user (it drops root) can read it.
install -m 0644 "$W/cert.pem" /run/corvane-test-ca.pem

ip link set lo up
ip link add veth0 type veth peer name veth1
ip link set veth1 up
# No udev runs here: the devices are announced as udev would, or NetworkManager leaves them alone.
for device in veth0 veth1; do
  echo "I:1" > "/run/udev/data/n$(cat "/sys/class/net/$device/ifindex")"
done

cat > "$W/NetworkManager.conf" <<EOF
[main]
dns=systemd-resolved
plugins=keyfile
no-auto-default=*
auth-polkit=false
[keyfile]
path=$W/nm-connections
unmanaged-devices=except:interface-name:veth0
EOF

dbus-daemon --system --nofork --nopidfile &
bus=$!
waitfor test -S /run/dbus/system_bus_socket

start_resolved() {
  SSL_CERT_FILE=/run/corvane-test-ca.pem /usr/lib/systemd/systemd-resolved >>"$W/resolved.log" 2>&1 &
  resolved=$!
  waitfor resolvectl status
}
start_resolved

NetworkManager --debug --config="$W/NetworkManager.conf" >"$W/nm.log" 2>&1 &
nm=$!
waitfor nmcli general status
nmcli connection add type ethernet ifname veth0 con-name corvane-test ipv4.method manual \
  ipv4.addresses 192.0.2.1/24 ipv4.dns 192.0.2.1 ipv6.method disabled >/dev/null
nmcli connection up corvane-test >/dev/null

has_network_server() { resolvectl dns veth0 | grep -q 192.0.2.1; }
waitfor has_network_server

echo $$ > "$W/ready.tmp"
mv "$W/ready.tmp" "$W/ready"

for _ in $(seq 3000); do
  [ -e "$W/stop" ] && break
  if [ -e "$W/restart" ]; then
    rm "$W/restart"
    kill "$resolved"
    wait "$resolved" || true
    start_resolved
    waitfor has_network_server
    touch "$W/restarted"
  fi
  sleep 0.1
done
kill "$nm" "$resolved" "$bus" 2>/dev/null || true
wait || true
