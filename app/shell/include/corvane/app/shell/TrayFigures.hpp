#pragma once
// The counters of the geek tray panel over the connection log (connections, blocked, programs,
// servers, domains, and the last minute's connections and programs). The panel redraws often and
// the log holds up to 500 flows, so the figures that depend only on the log's content are cached
// until the log changes: it only gains flows at its front and loses them at its end, so its
// length and its newest flow's id change with every change of its content. The two figures of
// the last minute are counted on every call. A value owned by the one view that draws it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

struct TrayFigureCounts {
  std::int64_t total = 0;
  std::int64_t denied = 0;
  std::int64_t apps = 0;
  std::int64_t servers = 0;
  std::int64_t domains = 0;
  std::int64_t lastMinute = 0;
  std::int64_t liveApps = 0;

  bool operator==(const TrayFigureCounts&) const = default;
};

// "signed:" + signing identifier + "|" + team identifier (nothing after the bar without one), or
// "path:" + path for code without a signing identifier.
std::string signatureKey(const AppIdentity& app);
// The remote host name when it has one, else the address.
std::string serverKey(const RemoteEndpoint& remote);

class TrayFigures {
 public:
  using AppKey = std::function<std::string(const AppIdentity&)>;
  using ServerKey = std::function<std::string(const RemoteEndpoint&)>;

  // The panel's keys: signatureKey and serverKey.
  TrayFigures();
  TrayFigures(AppKey appKey, ServerKey serverKey);

  // The figures of `events` (newest first) at `now`; recounts the content's figures only when the
  // log differs from the one last counted (and on the first call, even for an empty log).
  TrayFigureCounts counts(const std::vector<FlowEvent>& events, Date now);
  // How often the content's figures were counted since creation.
  int rebuilds() const { return rebuilds_; }

  // The last two labels of a host name ("example.com" for "cdn.example.com"); none for no name,
  // an IP literal or a single label. No public-suffix list: "bbc.co.uk" gives "co.uk".
  static std::optional<std::string> domainKey(const std::optional<std::string>& hostname);
  // One pass over every flow; lastMinute and liveApps are left at 0.
  TrayFigureCounts tally(const std::vector<FlowEvent>& events) const;

 private:
  struct Signature {
    std::size_t count = 0;
    std::optional<Uuid> newest;
    bool operator==(const Signature&) const = default;
  };

  AppKey appKey_;
  ServerKey serverKey_;
  std::optional<Signature> signature_;
  TrayFigureCounts cached_;
  int rebuilds_ = 0;
};

// One cell of the figures plate.
struct TrayFigureCell {
  enum class Swatch { none, accent, red, amber };
  enum class Ink { primary, red, amber };
  std::string label;
  std::string value;
  std::string delta;
  Swatch swatch = Swatch::none;
  Ink ink = Ink::primary;

  // label, value and delta joined by single spaces.
  std::string accessibilityLabel() const;
  bool operator==(const TrayFigureCell&) const = default;
};

// The five cells in their order: Connections, Blocked, Apps, Servers, Waiting.
std::vector<TrayFigureCell> trayFigureCells(const TrayFigureCounts& counts, std::int64_t waiting);
// "0%" for no flows, else the denied share with one decimal ("33.3%").
std::string blockedShareText(std::int64_t denied, std::int64_t total);

}  // namespace corvane
