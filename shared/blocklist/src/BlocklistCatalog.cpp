#include "corvane/shared/blocklist/BlocklistCatalog.hpp"

#include <array>

namespace corvane {
namespace {

const std::vector<std::string>& seedNames() {
  static const std::vector<std::string> names{
      // Advertising, tag management and ad serving of the large web platforms.
      "google-analytics.com", "ssl.google-analytics.com", "googletagmanager.com", "googletagservices.com",
      "googlesyndication.com", "pagead2.googlesyndication.com", "googleadservices.com", "doubleclick.net",
      "stats.g.doubleclick.net", "adservice.google.com", "amazon-adsystem.com", "bat.bing.com",
      // Social-network pixels, graph and ad APIs.
      "connect.facebook.net", "pixel.facebook.com", "graph.facebook.com", "an.facebook.com", "analytics.twitter.com",
      "ads-api.twitter.com", "static.ads-twitter.com", "px.ads.linkedin.com", "snap.licdn.com", "analytics.tiktok.com",
      "ads.tiktok.com", "ct.pinterest.com", "tr.snapchat.com",
      // Advertising exchanges and audience measurement.
      "adnxs.com", "criteo.com", "rubiconproject.com", "pubmatic.com", "openx.net", "casalemedia.com", "taboola.com",
      "outbrain.com", "scorecardresearch.com", "quantserve.com", "moatads.com",
      // Product analytics and their API hosts.
      "mixpanel.com", "api.mixpanel.com", "amplitude.com", "api.amplitude.com", "heapanalytics.com", "api.heap.io",
      "app.posthog.com", "api-js.mixpanel.com", "api.segment.io",
      // Crash reporters.
      "sentry.io", "crashlytics.com", "notify.bugsnag.com", "sessions.bugsnag.com",
      // Mobile-app measurement and install attribution.
      "app-measurement.com", "firebaselogging.googleapis.com", "appsflyer.com", "adjust.com", "app.adjust.com",
      "branch.io", "api2.branch.io", "kochava.com",
      // Screen recording and heat maps.
      "hotjar.com", "static.hotjar.com", "fullstory.com", "rs.fullstory.com", "mouseflow.com", "clarity.ms",
      "luckyorange.com",
      // A marketing-automation tracker, an event pipeline, a self-hosted-analytics cloud, blog statistics.
      "track.hubspot.com", "cdn.segment.com", "matomo.cloud", "pixel.wp.com", "stats.wp.com",
      // Telemetry of a file-sync client and of a desktop operating system's vendor.
      "telemetry.dropbox.com", "d.dropbox.com", "vortex.data.microsoft.com", "watson.telemetry.microsoft.com"};
  return names;
}

const std::array<BlocklistSource, 3>& catalogue() {
  static const std::array<BlocklistSource, 3> sources{
      BlocklistSource{
          .id = "trackers",
          .kind = BlocklistSource::Kind::trackers,
          .name = "Trackers & Telemetry",
          .summary = "Known tracker, ad and telemetry domains.",
          .symbol = "hand.raised.slash",
          .licenseName = "MIT",
          .attribution = "Trackers: StevenBlack hosts (MIT) plus a built-in Quillot seed.",
          .homepage = "https://github.com/StevenBlack/hosts",
          .remoteURLs = {"https://raw.githubusercontent.com/StevenBlack/hosts/master/hosts"},
          .seed = seedNames(),
          .defaultEnabled = true,
      },
      BlocklistSource{
          .id = "malware",
          .kind = BlocklistSource::Kind::malware,
          .name = "Malware",
          .summary = "Domains that distribute malware.",
          .symbol = "ladybug",
          .licenseName = "Unlicense (public domain)",
          .attribution = "Malware: The Block List Project (Unlicense, public domain).",
          .homepage = "https://github.com/blocklistproject/Lists",
          .remoteURLs = {"https://blocklistproject.github.io/Lists/alt-version/malware-nl.txt",
                         "https://raw.githubusercontent.com/blocklistproject/Lists/master/alt-version/malware-nl.txt"},
          .seed = {},
          .defaultEnabled = false,
      },
      BlocklistSource{
          .id = "p2p",
          .kind = BlocklistSource::Kind::p2p,
          .name = "P2P & Torrent",
          .summary = "Torrent trackers and P2P file sharing sites.",
          .symbol = "arrow.triangle.2.circlepath",
          .licenseName = "Unlicense (public domain)",
          .attribution = "P2P: The Block List Project torrent list (Unlicense, public domain).",
          .homepage = "https://github.com/blocklistproject/Lists",
          .remoteURLs = {"https://blocklistproject.github.io/Lists/alt-version/torrent-nl.txt",
                         "https://raw.githubusercontent.com/blocklistproject/Lists/master/alt-version/torrent-nl.txt"},
          .seed = {},
          .defaultEnabled = false,
      },
  };
  return sources;
}

}  // namespace

const BlocklistSource& BlocklistSource::trackers() { return catalogue()[0]; }
const BlocklistSource& BlocklistSource::malware() { return catalogue()[1]; }
const BlocklistSource& BlocklistSource::p2p() { return catalogue()[2]; }
std::span<const BlocklistSource> BlocklistSource::builtIn() { return catalogue(); }

const BlocklistSource* BlocklistSource::find(std::string_view id) {
  for (const BlocklistSource& source : catalogue()) {
    if (source.id == id) return &source;
  }
  return nullptr;
}

std::string_view kindName(BlocklistSource::Kind kind) {
  switch (kind) {
    case BlocklistSource::Kind::trackers: return "trackers";
    case BlocklistSource::Kind::malware: return "malware";
    case BlocklistSource::Kind::p2p: return "p2p";
  }
  return "trackers";
}

std::optional<BlocklistSource::Kind> parseKind(std::string_view text) {
  for (auto kind : {BlocklistSource::Kind::trackers, BlocklistSource::Kind::malware, BlocklistSource::Kind::p2p}) {
    if (kindName(kind) == text) return kind;
  }
  return std::nullopt;
}

std::span<const std::string> trackerSeed() { return seedNames(); }

}  // namespace corvane
