#include "corvane/app/devicesview/DeviceScreens.hpp"

#include <QUrl>
#include <memory>

#include "corvane/app/devicesview/DeviceStatusStripModel.hpp"
#include "corvane/app/devicesview/DevicesSectionModel.hpp"
#include "corvane/app/filtercontrol/DemoDevices.hpp"
#include "corvane/platform/linux/SystemClock.hpp"

namespace corvane {
namespace {

enum class Scene { strip, cards, rows, timeline, off };

// The screens' own environment: the wall clock, a fixed mode, no section to open.
class ScreenEnvironment final : public DeviceViewsEnvironment {
 public:
  ScreenEnvironment(DeviceCenter* center, bool geek) : center_(center), geek_(geek) {}
  DeviceCenter* devices() override { return center_; }
  Date now() const override { return Date::now(); }
  bool isGeekMode() const override { return geek_; }
  void openDevicesSection() override {}
  std::optional<std::string> applicationPath(const std::string&) const override { return std::nullopt; }

 private:
  DeviceCenter* center_;
  bool geek_;
};

struct Stage {
  std::unique_ptr<DeviceCenter> center;
  std::unique_ptr<DeviceCenter> offCenter;
  std::unique_ptr<ScreenEnvironment> environment;
  std::unique_ptr<ScreenEnvironment> offEnvironment;
  std::unique_ptr<DeviceStatusStripModel> strip;
  std::unique_ptr<DeviceStatusStripModel> offStrip;
  std::unique_ptr<DevicesSectionModel> section;
};

// Demo mode's history and its live scene (or, for the technical rows, the camera nobody could be
// tied to beside three programs on the microphone).
void feed(DeviceCenter& center, Scene scene) {
  const auto clock = std::make_shared<SystemClock>();
  const Date now = clock->now();
  DemoDevices demo(&center, nullptr, clock, nullptr);
  demo.seedHistory(now);
  using enum AttributionConfidence;
  constexpr auto camera = CaptureDevice::camera;
  constexpr auto microphone = CaptureDevice::microphone;
  if (scene == Scene::rows) {
    center.setSimulatedAttributionAvailable(false);
    center.simulate({DemoDevices::usage(camera, std::nullopt, unknown)}, camera, now - 95);
    center.simulate(
        {DemoDevices::usage(microphone, DemoDevices::chrome(), exact),
         DemoDevices::usage(microphone, DemoDevices::discord(), inferred),
         DemoDevices::usage(microphone, AttributedApp{4471, std::nullopt, std::nullopt, std::nullopt}, exact)},
        microphone, now - 640);
    return;
  }
  center.simulate({DemoDevices::usage(camera, DemoDevices::chrome(), inferred)}, camera, now - 372);
  center.simulate({DemoDevices::usage(microphone, DemoDevices::chrome(), exact),
                   DemoDevices::usage(microphone, DemoDevices::discord(), exact)},
                  microphone, now - 372);
}

std::shared_ptr<Stage> makeStage(Scene scene) {
  auto stage = std::make_shared<Stage>();
  const auto clock = std::make_shared<SystemClock>();
  stage->center = std::make_unique<DeviceCenter>(clock);
  feed(*stage->center, scene);
  const bool geek = scene == Scene::rows;
  stage->environment = std::make_unique<ScreenEnvironment>(stage->center.get(), geek);
  if (scene == Scene::off) stage->center->setMonitoringEnabled(false);
  if (scene == Scene::strip) {
    stage->strip = std::make_unique<DeviceStatusStripModel>(stage->environment.get());
    stage->offCenter = std::make_unique<DeviceCenter>(clock);
    stage->offCenter->setMonitoringEnabled(false);
    stage->offEnvironment = std::make_unique<ScreenEnvironment>(stage->offCenter.get(), true);
    stage->offStrip = std::make_unique<DeviceStatusStripModel>(stage->offEnvironment.get());
  } else {
    stage->section = std::make_unique<DevicesSectionModel>(stage->environment.get());
  }
  return stage;
}

QByteArray viewFor(Scene scene) {
  switch (scene) {
    case Scene::strip:
      return "import QtQuick\nimport Corvane.Kit\nimport Corvane.Devicesview\n"
             "Rectangle { required property var strip; required property var offStrip; width: 900; height: 150;"
             " color: Colors.brandBackground\n"
             "  Column { x: 20; y: 20; width: parent.width - 40; spacing: 16\n"
             "    DeviceStatusStrip { width: parent.width; model: strip }\n"
             "    DeviceStatusStrip { width: parent.width; model: offStrip } } }\n";
    case Scene::timeline:
      return "import QtQuick\nimport Corvane.Kit\nimport Corvane.Devicesview\n"
             "Rectangle { required property var section; width: 900; height: 150; color: Colors.brandBackground\n"
             "  DeviceTodayTimeline { x: 20; y: 20; width: parent.width - 40; model: section.timeline } }\n";
    default:
      return "import QtQuick\nimport Corvane.Devicesview\n"
             "DevicesView { required property var section; width: 1000; height: 700; model: section }\n";
  }
}

}  // namespace

void registerDeviceScreens(ScreenRegistry& registry, bool dark) {
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  const AppearanceValues appearance{.dark = dark, .reduceMotion = true};
  const struct {
    const char* name;
    Scene scene;
  } scenes[] = {{"devices-strip-", Scene::strip},
                {"devices-cards-", Scene::cards},
                {"devices-rows-", Scene::rows},
                {"devices-timeline-", Scene::timeline},
                {"devices-off-", Scene::off}};
  for (const auto& [name, scene] : scenes) {
    // The stage stays with the screen: the view is emptied only after the screen is done.
    const auto held = std::make_shared<std::shared_ptr<Stage>>();
    registry.add(
        {QString::fromLatin1(name) + tone,
         appearance,
         [held, scene = scene](ScreenStage& screen) -> QQuickWindow* {
           *held = makeStage(scene);
           const Stage& stage = **held;
           QVariantMap properties;
           if (stage.strip) {
             properties = {{"strip", QVariant::fromValue(stage.strip.get())},
                           {"offStrip", QVariant::fromValue(stage.offStrip.get())}};
           } else {
             properties = {{"section", QVariant::fromValue(stage.section.get())}};
           }
           if (!screen.view.loadData(viewFor(scene), QUrl(QStringLiteral("qrc:/devices-screen.qml")), properties)) {
             return nullptr;
           }
           // Pressed once the view is up, as the user would: the dialog opens over the window.
           if (scene == Scene::rows) {
             stage.section->microphone()->askForceQuit(
                 QString::fromStdString("microphone|" + std::string(DemoDevices::microphoneUID) + "|pid:884"));
           }
           return screen.view.window();
         },
         {}});
  }
}

}  // namespace corvane
