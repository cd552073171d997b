#include "corvane/app/dns/DNSScreens.hpp"

#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "corvane/app/dns/DNSSectionModel.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/SystemClock.hpp"

namespace corvane {
namespace {

constexpr const char* resolvedPath = "/usr/lib/systemd/systemd-resolved";

// The demo's computer: one wired network, a VPN, and a handful of programs looking names up.
ResolverSnapshot demoSnapshot() {
  ResolverSnapshot snapshot;
  snapshot.services = {{"7d1f0c52", "Wired connection 1", "enp3s0", true, {}}};
  snapshot.inEffect = {{"7d1f0c52",
                        "Wired connection 1",
                        "enp3s0",
                        {"192.0.2.1", "2001:db8::1"},
                        InterfaceResolver::Source::network,
                        true},
                       {"wg0", "Office VPN", "wg0", {"198.51.100.53"}, InterfaceResolver::Source::vpn, false}};
  return snapshot;
}

struct Lookup {
  const char* program;
  const char* name;
  std::uint16_t type;
  std::uint8_t code;
  const char* answer;
};

constexpr Lookup demoLookups[] = {
    {"/usr/lib/firefox-esr/firefox-esr", "www.debian.org", 1, 0, "192.0.2.80"},
    {"/usr/lib/firefox-esr/firefox-esr", "www.debian.org", 28, 0, "2001:db8::80"},
    {"/usr/lib/thunderbird/thunderbird", "imap.mail.example.net", 1, 0, "198.51.100.20"},
    {"/usr/bin/apt", "deb.debian.org", 1, 0, "192.0.2.151"},
    {nullptr, "telemetry.example.com", 1, 3, nullptr},
    {"/usr/share/code/code", "update.code.example.com", 1, 0, "203.0.113.9"},
    {"/usr/bin/syncthing", "relays.syncthing.example", 1, 2, nullptr},
    {"/usr/lib/firefox-esr/firefox-esr", "fonts.example.org", 1, 0, "192.0.2.44"},
};

struct Stage {
  QTemporaryDir folder;
  std::unique_ptr<DNSCenter> center;
  std::unique_ptr<DNSSectionModel> section;
};

void fill(Stage& stage) {
  DNSCenter& center = *stage.center;
  center.setSnapshot(demoSnapshot());
  center.clearLog();
  const Date now = Date::now();
  double ago = 40;
  for (const Lookup& lookup : demoLookups) {
    DNSActivity activity;
    activity.id = Uuid::random();
    activity.date = now - ago;
    activity.app.path = resolvedPath;
    activity.resolver = "192.0.2.1";
    activity.name = lookup.name;
    activity.type = lookup.type;
    activity.responseCode = lookup.code;
    if (lookup.answer) activity.answers = {lookup.answer};
    center.recordActivity(activity);
    if (lookup.program && lookup.answer) {
      FlowEvent flow;
      flow.id = Uuid::random();
      flow.date = now - ago + 0.05;
      flow.app.path = lookup.program;
      flow.remote.address = lookup.answer;
      flow.remote.port = 443;
      center.recordFlow(flow);
    }
    ago -= 4;
  }
  // A program that sends its lookups to a public encrypted service itself.
  FlowEvent bypass;
  bypass.id = Uuid::random();
  bypass.date = now - 2;
  bypass.app.path = "/opt/chat/chat";
  bypass.remote.address = "1.1.1.1";
  bypass.remote.port = 853;
  center.recordFlow(bypass);
  center.reloadHosts();
  center.editDraft([](HostsDraft& draft) {
    draft.edits.clear();
    draft.managed = {{"0.0.0.0", {"ads.example.com"}, std::nullopt, true},
                     {"0.0.0.0", {"telemetry.example.com", "metrics.example.com"}, std::nullopt, true},
                     {"192.0.2.10", {"nas.home.arpa"}, std::nullopt, false}};
  });
  stage.section->flush();
}

std::shared_ptr<Stage> makeStage() {
  auto stage = std::make_shared<Stage>();
  const std::filesystem::path hosts = std::filesystem::path(stage->folder.path().toStdString()) / "hosts";
  (void)writeFileAtomically(hosts, "127.0.0.1\tlocalhost\n127.0.1.1\tdesktop\n::1\tlocalhost ip6-localhost\n", 0644);
  DNSCenter::Setup setup;
  setup.isDemo = true;
  setup.helper.isDemo = true;
  setup.readSnapshot = [] { return demoSnapshot(); };
  setup.hostsFile = hosts;
  setup.systemResolverExecutable = resolvedPath;
  setup.clock = std::make_shared<SystemClock>();
  stage->center = std::make_unique<DNSCenter>(setup);
  stage->center->setActive(true);
  stage->section = std::make_unique<DNSSectionModel>(stage->center.get(), setup.clock);
  return stage;
}

enum class Scene { logGeek, logSimple, logFailed, resolvers, hosts, noHelper };

}  // namespace

void registerDNSScreens(ScreenRegistry& registry, bool dark) {
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  const AppearanceValues appearance{.dark = dark, .reduceMotion = true};
  // One stage for this appearance's screens, made when the first is shown and gone with them.
  const auto shared = std::make_shared<std::shared_ptr<Stage>>();
  const struct {
    const char* name;
    Scene scene;
  } scenes[] = {{"dns-section-log-geek-", Scene::logGeek},     {"dns-section-log-simple-", Scene::logSimple},
                {"dns-section-log-failed-", Scene::logFailed}, {"dns-section-resolvers-", Scene::resolvers},
                {"dns-section-hosts-", Scene::hosts},          {"dns-section-nohelper-", Scene::noHelper}};
  for (const auto& [name, scene] : scenes) {
    registry.add(
        {QString::fromLatin1(name) + tone, appearance, [shared, scene = scene](ScreenStage& screen) -> QQuickWindow* {
           if (!*shared) *shared = makeStage();
           Stage& stage = **shared;
           DNSHelperClient& helper = stage.center->helper();
           if (scene == Scene::noHelper) {
             helper.unregisterHelper();
           } else {
             helper.registerHelper();
           }
           fill(stage);
           stage.section->setGeekMode(scene != Scene::logSimple);
           stage.section->selectCounter(scene == Scene::logFailed ? QStringLiteral("failed")
                                                                  : QStringLiteral("perMinute"));
           stage.section->selectPane(scene == Scene::resolvers ? DNSSectionModel::ResolversPane
                                     : scene == Scene::hosts   ? DNSSectionModel::HostsPane
                                                               : DNSSectionModel::LogPane);
           const QByteArray qml(
               "import QtQuick\nimport Corvane.Dns\n"
               "DNSSectionView { required property var panel; width: 920; height: 640; model: panel }\n");
           if (!screen.view.loadData(qml, QUrl(QStringLiteral("qrc:/dns-screen.qml")),
                                     {{"panel", QVariant::fromValue(stage.section.get())}})) {
             return nullptr;
           }
           stage.section->flush();
           return screen.view.window();
         }});
  }
}

}  // namespace corvane
