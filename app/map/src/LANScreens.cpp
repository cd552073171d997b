#include "corvane/app/map/LANScreens.hpp"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "corvane/app/map/MapSectionModel.hpp"
#include "corvane/app/map/MapSectionScreen.hpp"

namespace corvane {
namespace {

enum class Network { few, many, empty };

// The application's prompts, verdict link and makers, with a network and a log of its own: the demo
// network's devices (more of them for the limit) and this computer's flows to them.
class LANScreenEnvironment : public MapEnvironment {
 public:
  LANScreenEnvironment(MapEnvironment* real, Network network) : real_(real), lan_(true) {
    const Date now = Date::now();
    std::vector<LANDevice> devices;
    if (network != Network::empty) {
      for (const LANScanResult& result : demoLANResults()) devices.push_back(LANDevice::fromResult(result, now));
    }
    if (network == Network::many) {
      const char* names[] = {"Pixel-7",     "esp32-kitchen", "ThinkPad-X1",    "living-room-tv", "nas",
                             "Garage-Door", "hue-bridge",    "Pi-hole",        "Brother-HL",     "Galaxy-Tab",
                             "steamdeck",   "doorbell",      "Office-Speaker", "workstation"};
      int host = 100;
      for (const char* name : names) {
        LANScanResult result{.mac = "02:1c:42:00:00:" + std::to_string(10 + host - 100),
                             .ip = "192.168.1." + std::to_string(host++),
                             .interface = "eth0",
                             .hostname = std::string(name) + ".local"};
        devices.push_back(LANDevice::fromResult(result, now));
      }
    }
    std::ranges::stable_sort(devices, &LANDevice::listOrder);
    lan_.setDevices(std::move(devices));
    if (network == Network::empty) return;
    const auto add = [&](const char* path, const char* address, std::uint16_t port, Verdict verdict, int times,
                         TransportProtocol transport = TransportProtocol::tcp) {
      for (int at = 0; at < times; ++at) {
        FlowEvent event;
        event.id = Uuid::random();
        event.date = now - at;
        event.app.path = path;
        event.remote = {.address = address, .port = port, .hostname = std::nullopt};
        event.transport = transport;
        event.verdict = verdict;
        log_.append(event);
      }
    };
    add("/usr/lib/firefox-esr/firefox-esr", "192.168.1.1", 80, Verdict::allow, 3);
    add("/usr/bin/ssh", "192.168.1.24", 22, Verdict::allow, 5);
    add("/usr/bin/rsync", "192.168.1.24", 22, Verdict::allow, 2);
    add("/usr/bin/nautilus", "192.168.1.24", 445, Verdict::allow, 1);
    add("/usr/lib/cups/backend/ipp", "192.168.1.50", 631, Verdict::allow, 4);
    add("/usr/bin/rhythmbox", "192.168.1.42", 7000, Verdict::ask, 1);
    add("/usr/bin/python3", "192.168.1.77", 8123, Verdict::deny, 2);
    add("/usr/bin/kdeconnectd", "192.168.1.60", 1716, Verdict::allow, 2, TransportProtocol::udp);
    if (network == Network::many) {
      add("/usr/bin/ssh", "192.168.1.104", 22, Verdict::allow, 3);
      add("/usr/bin/vlc", "192.168.1.103", 8009, Verdict::allow, 2);
      add("/usr/bin/curl", "192.168.1.106", 80, Verdict::deny, 1);
    }
  }

  ConnectionLog& connectionLog() override { return log_; }
  PromptCenter& prompts() override { return real_->prompts(); }
  LANMonitor& lan() override { return lan_; }
  std::vector<InterfaceStat> interfaces() const override {
    return {
        InterfaceStat{.name = "eth0", .kind = InterfaceKind::ethernet, .isUp = true, .addresses = {"192.168.1.23"}}};
  }
  mapsection::GeoState geoState() const override { return {}; }
  std::optional<GeoIPDatabase> geoDatabase() const override { return std::nullopt; }
  RootModelLink* link() override { return real_->link(); }
  void showConnections(const std::string&) override {}
  UserDefaultsPtr defaults() const override { return nullptr; }
  MapWorldSource worldSource() const override { return real_->worldSource(); }
  std::shared_ptr<const OUIDatabase> makers() const override { return real_->makers(); }
  const DesktopEntryIndex* programEntries() const override { return real_->programEntries(); }

 private:
  MapEnvironment* real_;
  ConnectionLog log_;
  LANMonitor lan_;
};

struct Shot {
  QString name;
  Network network = Network::few;
  QString look = QStringLiteral("instrument");
  bool selected = false;
};

}  // namespace

void registerLANScreens(ScreenRegistry& registry, MapEnvironment* environment, bool dark) {
  std::vector<Shot> shots;
  for (const char* look : {"instrument", "dots", "neon"})
    shots.push_back({.name = QStringLiteral("map-lan-%1").arg(QLatin1String(look)), .look = QLatin1String(look)});
  shots.push_back({.name = QStringLiteral("lan-diagram-few")});
  shots.push_back({.name = QStringLiteral("lan-diagram-many"), .network = Network::many});
  shots.push_back({.name = QStringLiteral("lan-diagram-empty"), .network = Network::empty});
  shots.push_back({.name = QStringLiteral("lan-diagram-selected"), .selected = true});
  for (const Shot& shot : shots) {
    addMapSectionScreen(
        registry,
        {.name = shot.name,
         .environment = [environment, shot]() -> std::unique_ptr<MapEnvironment> {
           return std::make_unique<LANScreenEnvironment>(environment, shot.network);
         },
         .choose =
             [shot](MapSectionModel& model) {
               model.setViewKind(QStringLiteral("lan"));
               model.setLook(shot.look);
             },
         .ready =
             [shot](MapSectionModel& model, ScreenStage&) {
               model.refresh(true);
               const LANMapData& data = model.lanData();
               if (!shot.selected || data.nodes.size() <= 4) return;
               // The printer's plate is open, and the pointer rests on the speaker.
               LANStageModel* stage = model.lanStage();
               const auto printer = std::ranges::find(data.nodes, std::string("64:eb:8c:44:3c:7f"), &LANMapNode::id);
               const auto speaker = std::ranges::find(data.nodes, std::string("d0:03:4b:7e:90:11"), &LANMapNode::id);
               const auto viewPoint = [stage](std::size_t index) {
                 const lanstage::Point p = stage->positions()[index];
                 return QPointF(p.x * stage->scale() + stage->offsetX(), p.y * stage->scale() + stage->offsetY());
               };
               if (printer != data.nodes.end()) {
                 const QPointF at = viewPoint(static_cast<std::size_t>(printer - data.nodes.begin()));
                 stage->tapAt(at.x(), at.y());
               }
               if (speaker != data.nodes.end()) {
                 const QPointF at = viewPoint(static_cast<std::size_t>(speaker - data.nodes.begin()));
                 stage->hoverAt(at.x() + 6, at.y() + 4);
               }
             }},
        dark);
  }
}

}  // namespace corvane
