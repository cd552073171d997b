#pragma once
// The credit Debian's GeoIP data asks for, shared by the map's legend and the About pane: its
// licence requires the acknowledgement wherever the data's use is mentioned.

namespace corvane {

inline constexpr const char* geoIPProviderURL = "http://maxmind.com/";
inline constexpr const char* geoIPProviderTitle = "GeoLite data by MaxMind";
inline constexpr const char* geoIPAcknowledgement =
    "This product includes GeoLite data created by MaxMind, available from http://maxmind.com/ (Debian's "
    "geoip-database, under MaxMind's open data licence).";

}  // namespace corvane
