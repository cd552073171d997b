#pragma once
// The nl80211 replies a Wi-Fi reading is made of, read from their bytes (one netlink message
// each: header, generic netlink header, attributes), as `iw` reads them. A message that is cut
// short or malformed reads as nothing; a missing attribute leaves its field empty.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/platform/interfaces/InterfaceReading.hpp"

namespace corvane {

// A reply to NL80211_CMD_GET_INTERFACE.
struct WiFiInterfaceReply {
  std::uint32_t ifindex = 0;
  std::string name;
  std::optional<std::string> ssid;
  std::uint32_t frequency = 0;               // MHz; 0 without a channel
  std::optional<std::uint32_t> width;        // enum nl80211_chan_width
  std::optional<std::uint32_t> channelType;  // enum nl80211_channel_type, older kernels
};

// A reply to NL80211_CMD_GET_STATION: the access point a managed interface is associated with.
struct StationReply {
  std::optional<int> signal;     // dBm
  std::optional<double> txRate;  // Mbit/s
};

// A reply to NL80211_CMD_GET_SURVEY: one channel's survey.
struct SurveyReply {
  std::uint32_t frequency = 0;
  bool inUse = false;
  std::optional<int> noise;  // dBm
};

// A reply to NL80211_CMD_GET_SCAN: one BSS the radio knows, with what its beacon offers.
struct BssReply {
  std::uint32_t ifindex = 0;
  // The radio is associated with this BSS (NL80211_BSS_STATUS_ASSOCIATED).
  bool associated = false;
  // The privacy bit of its capabilities: something encrypts, WEP when nothing else is offered.
  bool privacy = false;
  // The key management suites of its RSN element (00-0F-AC:n) and of its WPA element
  // (00-50-F2:n), as n; absent elements leave them empty.
  bool hasRsn = false;
  bool hasWpa = false;
  std::vector<std::uint8_t> rsnKeyManagement;
  std::vector<std::uint8_t> wpaKeyManagement;
};

// What the BSS asks of a station joining it, the weakest way in where it offers several (a WPA2
// and WPA3 network lets a password in without SAE).
WiFiSecurity securityOfBss(const BssReply& bss);

std::optional<WiFiInterfaceReply> readInterfaceReply(std::span<const std::uint8_t> message);
std::optional<StationReply> readStationReply(std::span<const std::uint8_t> message);
std::optional<SurveyReply> readSurveyReply(std::span<const std::uint8_t> message);
std::optional<BssReply> readScanReply(std::span<const std::uint8_t> message);

// The details of one radio from its replies: the network name, frequency and width of the
// interface; signal and transmit rate of the station (0 without one); the noise of the survey of
// the channel in use (else of the interface's frequency).
WiFiInfo wifiInfoFrom(const WiFiInterfaceReply& interface, const std::optional<StationReply>& station,
                      const std::vector<SurveyReply>& surveys);

// Channel number and band of a frequency in MHz; 0 and empty outside the three bands.
int channelOfFrequency(std::uint32_t frequency);
std::string bandOfFrequency(std::uint32_t frequency);

}  // namespace corvane
