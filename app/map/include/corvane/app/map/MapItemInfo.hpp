#pragma once
// The one description of a map item that the legend rows and the hover tooltip show: a remote
// destination, this computer, or a device of the local-network diagram. Pure values; main thread.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/geo/HomePlace.hpp"
#include "corvane/app/geo/WorldMapData.hpp"
#include "corvane/app/lan/LANMapData.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

// A map item's id as the views pass it, the empty text standing for none.
inline std::optional<std::string> mapItemId(const QString& id) {
  return id.isEmpty() ? std::nullopt : std::optional(id.toStdString());
}

struct MapItemInfo {
  // Where a value comes from: a rough placement (by region or time zone), or the GeoIP data.
  enum class Tag : std::uint8_t { approximate, geo };
  struct Row {
    std::string label, value;
    std::optional<Tag> tag;
    bool operator==(const Row&) const = default;
  };

  std::string id, title, subtitle;
  Verdict verdict = Verdict::allow;
  bool quiet = false;  // no traffic with this computer
  std::string trailing, listDetail;
  std::vector<Row> rows;
  std::optional<std::string> search;  // what looks its connections up; none: it offers none
  bool operator==(const MapItemInfo&) const = default;

  static MapItemInfo destination(const MapDestination& destination);
  // This computer, with the id "home"; its subtitle says what placed it (none: nothing did).
  static MapItemInfo home(const std::string& country, int destinations, const std::optional<std::string>& address,
                          std::optional<HomeSource> placedBy = HomeSource::timeZone);
  // A node of the local-network diagram: its address, hardware address, kind and first six flows.
  static MapItemInfo device(const LANMapNode& node);
};

}  // namespace corvane
