#pragma once
// What the Network section shows, decided from the LAN monitor's state: the header's detail and
// scan control, which body (the guide when the network could not be read, the device list, or the
// empty state), the split of the devices into new and known under the search text, the groups'
// texts, the table's columns for a width, and the notification row. Pure: the view model feeds it
// and the view draws it.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/app/lan/LANDevice.hpp"
#include "corvane/app/traffic/DesktopNotifier.hpp"
#include "corvane/platform/Date.hpp"

namespace corvane {

class OUIDatabase;

enum class NetworkSectionBody { guide, list, empty };

// The device table's columns for the width the tables have.
struct LANColumns {
  bool showsServices = true;
  bool showsFirstSeen = true;
  double spacing = 12;
  double macWidth = 150;

  static LANColumns forWidth(double width);
  bool operator==(const LANColumns&) const = default;
};

// One row of the device table: the cells' texts, the tags and the spoken summary.
struct LANDeviceRowContent {
  std::string key;  // the hardware address
  std::string symbol;
  std::string name;
  bool gatewayTag = false;
  bool newTag = false;
  std::string ip;
  std::string mac;
  // Under the hardware address: the maker, or that the address is a private one; none: nothing.
  std::optional<std::string> makerLine;
  std::optional<std::string> makerTooltip;
  std::string kind;
  std::string services;         // the short service names, one space apart
  std::string servicesTooltip;  // the same, comma-separated
  std::string firstSeen;
  std::string lastSeen;   // empty for a new row, whose last cell is the "Seen" button
  std::string seenLabel;  // the button's spoken label
  std::string accessibleName;

  // `now`: one moment for both ages.
  static LANDeviceRowContent make(const LANDevice& device, bool isNew, const OUIDatabase& makers, Date now);
  bool operator==(const LANDeviceRowContent&) const = default;
};

struct NetworkSectionInputs {
  std::vector<LANDevice> devices;
  std::set<std::string> newDeviceIDs;
  bool isScanning = false;
  bool isAccessRestricted = false;
  LANProbing probing = LANProbing::sent;
  bool notifyEnabled = false;
  NotificationAuthorization authorization = NotificationAuthorization::notDetermined;
  std::string query;
};

struct NetworkSectionContent {
  // Header.
  std::string title;
  std::optional<std::string> detail;  // "12 devices on en0"; none without devices
  bool showsSearch = false;
  std::string explanation;
  // Why the scan reads the neighbour table alone; none while it sends its probes.
  std::optional<std::string> probingNote;
  bool showsProgress = false;  // a scan runs: progress and "Scanning" instead of the button
  std::string scanButtonTitle;

  NetworkSectionBody body = NetworkSectionBody::empty;
  std::string emptyTitle, emptyDescription;
  std::string guideHeading, guideText;

  // The list.
  std::vector<LANDevice> newDevices, knownDevices;
  std::optional<std::string> newTitle;  // none without new devices
  std::string knownCount;
  std::optional<std::string> knownNote;  // when no known device is listed

  // The notification row.
  bool notificationsBlocked = false;
  std::optional<std::string> blockedNote;

  static NetworkSectionContent make(const NetworkSectionInputs& inputs, const OUIDatabase& makers);

  bool operator==(const NetworkSectionContent&) const = default;
};

// The section's fixed texts.
namespace networktexts {
inline constexpr const char* title = "Network";
inline constexpr const char* searchPlaceholder = "Filter by name, IP, MAC";
inline constexpr const char* searchLabel = "Filter devices by name, IP or MAC";
inline constexpr const char* explanation =
    "Devices seen on your local network, read from this computer's ARP table. To fill it, Corvane sends one empty "
    "datagram to the discard port of each address of your local network, and asks your router for their names; "
    "names also come from mDNS (Avahi), makers from the hardware address. Corvane does not scan ports, and nothing "
    "leaves "
    "your local network.";
inline constexpr const char* probesWithheldByFilter =
    "Corvane Filter cannot tell these datagrams from other programs' on this computer: the kernel's connect record "
    "does not run here (no cgroup v2 hierarchy, or no BPF). Each would be a prompt about Corvane itself, so Corvane "
    "sends none and lists only the devices this computer already knows.";
inline constexpr const char* probesWithheldUnknown =
    "Corvane Filter has not said yet whether it lets these datagrams pass without asking, so Corvane sends none and "
    "lists only the devices this computer already knows.";
inline constexpr const char* scanning = "Scanning";
inline constexpr const char* headerDevice = "Device";
inline constexpr const char* headerIP = "IP";
inline constexpr const char* headerMAC = "MAC";
inline constexpr const char* headerKind = "Kind";
inline constexpr const char* headerServices = "mDNS services";
inline constexpr const char* headerFirstSeen = "First seen";
inline constexpr const char* headerLastSeen = "Last seen";
inline constexpr const char* gatewayTag = "Gateway";
inline constexpr const char* newTag = "New";
inline constexpr const char* privateAddress = "private address";
inline constexpr const char* privateAddressTooltip =
    "A rotating private Wi-Fi address, which modern phones and laptops use. It names no maker.";
inline constexpr const char* kindTooltip = "A guess from the services this device advertises, its name and its maker.";
inline constexpr const char* rescan = "Rescan";
inline constexpr const char* scanAgain = "Scan Again";
inline constexpr const char* scanningTitle = "Scanning the network...";
inline constexpr const char* scanningDescription =
    "Reading this computer's ARP table and listening for mDNS announcements.";
inline constexpr const char* emptyTitle = "No devices yet";
inline constexpr const char* emptyDescription =
    "Nothing is in this computer's ARP table right now. Devices appear here as they talk on the network.";
inline constexpr const char* guideHeading = "Corvane could not read your network";
inline constexpr const char* guideText =
    "This computer reaches the network through a point-to-point link, such as a VPN tunnel, which has no devices "
    "to list. Scan again once you are on a local network. The firewall itself is not affected; only this list stays "
    "empty.";
inline constexpr const char* newExplanation =
    "Corvane has not seen these before. Mark them seen once you know what they are.";
inline constexpr const char* markAllSeen = "Mark All Seen";
inline constexpr const char* knownTitle = "Known devices";
inline constexpr const char* allNew = "Every device here is still marked new.";
inline constexpr const char* noMatch = "No device matches the filter.";
inline constexpr const char* notifyTitle = "Notify me when a new device appears";
inline constexpr const char* notificationsOff =
    "Notifications are turned off: no notification service runs on this desktop.";
}  // namespace networktexts

}  // namespace corvane
