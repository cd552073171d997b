#include "corvane/app/prompts/PromptScreens.hpp"

#include <QCoreApplication>
#include <QQuickItem>
#include <cmath>
#include <memory>

#include "corvane/app/kit/ScreenTime.hpp"
#include "corvane/app/prompts/PromptPanelModel.hpp"

namespace corvane {
namespace {

constexpr Date heldAt{800000000};

FlowEvent flow(AppIdentity app, std::string address, std::optional<std::string> hostname, std::uint16_t port,
               Verdict verdict = Verdict::ask) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = heldAt;
  event.pid = 31337;
  event.app = std::move(app);
  event.remote = RemoteEndpoint{std::move(address), port, std::move(hostname)};
  event.verdict = verdict;
  return event;
}

AppIdentity signedBrowser() {
  return {"deb.firefox.firefox", std::nullopt, "/usr/lib/firefox/firefox", "3f1c9e0a7b2d4c6e8f0a1b2c3d4e5f60718293a4"};
}

AppIdentity unsignedTool() { return {std::nullopt, std::nullopt, "/home/sam/.local/bin/syncd", ""}; }

// Programs whose file names try to pass for another: each shows its hidden characters escaped.
AppIdentity unsignedAt(std::string path) { return {std::nullopt, std::nullopt, std::move(path), ""}; }

PromptRequest request(FlowEvent event) {
  PromptRequest prompt;
  prompt.id = Uuid::random();
  prompt.deadline = event.date + 30;
  prompt.event = std::move(event);
  return prompt;
}

// What one screen shows: its own queue, log and panel model, kept while the screen is shown.
struct Stage {
  // 12 seconds into a 30-second wait; no prompt runs out while it is shown.
  std::shared_ptr<StillClock> clock = std::make_shared<StillClock>(heldAt + 12);
  PromptCenter prompts{std::make_shared<StillScheduler>(), clock};
  ConnectionLog log;
  std::unique_ptr<PromptPanelModel> panel;
};

void addScreen(ScreenRegistry& registry, const std::shared_ptr<const DesktopEntryIndex>& entries, const QString& name,
               bool dark, bool simple, std::function<void(Stage&)> fill) {
  auto held = std::make_shared<std::unique_ptr<Stage>>();
  registry.add(
      {name, AppearanceValues{.dark = dark, .reduceMotion = true},
       [held, entries, simple, fill](ScreenStage& stage) -> QQuickWindow* {
         *held = std::make_unique<Stage>();
         Stage& mine = **held;
         fill(mine);
         mine.panel = std::make_unique<PromptPanelModel>(PromptPanelModel::Inputs{
             &mine.prompts, &mine.log, mine.clock, [] { return 300.0; }, [simple] { return simple; }, entries});
         if (!stage.view.loadType(QStringLiteral("Corvane.Prompts"), QStringLiteral("PromptPanelView"),
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(mine.panel.get())}})) {
           return nullptr;
         }
         QQuickWindow* window = stage.view.window();
         // The panel follows its content as the presenter's does: rows placed after the first
         // measurement (a wrapped countdown line, the detail rows) still count.
         mine.panel->onSize = [window](QSizeF size) {
           window->resize(480, static_cast<int>(std::ceil(size.height())));
         };
         QCoreApplication::processEvents();
         if (QQuickItem* root = stage.view.rootItem()) {
           window->resize(480, static_cast<int>(std::ceil(root->property("contentHeight").toDouble())));
         }
         return window;
       },
       [held] {
         if (*held && (*held)->panel) (*held)->panel.release()->deleteLater();
       }});
}

}  // namespace

void registerPromptScreens(ScreenRegistry& registry, std::shared_ptr<const DesktopEntryIndex> programEntries) {
  for (const bool dark : {false, true}) {
    const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
    addScreen(registry, programEntries, QStringLiteral("prompt-simple-") + tone, dark, true, [](Stage& stage) {
      const AppIdentity browser = signedBrowser();
      stage.log.append(flow(browser, "142.250.74.110", "www.google.com", 443, Verdict::allow));
      stage.prompts.enqueue(request(flow(browser, "151.101.1.140", "edge.cdn.example.co.uk", 443)));
    });
    addScreen(registry, programEntries, QStringLiteral("prompt-other-user-") + tone, dark, true, [](Stage& stage) {
      // Another user's program asks while the viewer is uid 1000.
      stage.prompts.setViewer(1000);
      PromptRequest asked = request(flow(unsignedTool(), "203.0.113.40", "updates.example.com", 443));
      asked.uid = 1001;
      asked.userName = "alex";
      stage.prompts.enqueue(asked);
    });
    addScreen(registry, programEntries, QStringLiteral("prompt-geek-queue-") + tone, dark, false, [](Stage& stage) {
      const AppIdentity tool = unsignedTool();
      stage.log.append(flow(tool, "198.51.100.7", "sync.example.net", 8443, Verdict::deny));
      stage.log.append(flow(tool, "198.51.100.8", std::nullopt, 8443, Verdict::allow));
      FlowEvent held = flow(tool, "2001:db8::53", "files.sync.example.net", 8443);
      held.transport = TransportProtocol::tcp;
      held.parent = AppIdentity{"deb.bash.bash", std::nullopt, "/usr/bin/bash", std::nullopt};
      held.parentPID = 4100;
      stage.prompts.enqueue(request(held));
      stage.prompts.enqueue(request(flow(signedBrowser(), "151.101.1.140", "example.org", 443)));
      stage.prompts.enqueue(request(flow(tool, "198.51.100.9", std::nullopt, 123)));
    });
  }
  // The spoofs a file name can try, in the detailed prompt that shows the path.
  const struct {
    const char* name;
    const char* path;
  } spoofs[] = {
      // "firefox" written backwards behind a right-to-left override.
      {"prompt-spoof-override-light", "/home/sam/Downloads/\u202Exofrif"},
      // An isolate that would turn the rest of the line around.
      {"prompt-spoof-isolate-light", "/home/sam/Downloads/update\u2067rof-gnitset"},
      // A newline that would add a line of its own under the name.
      {"prompt-spoof-newline-light", "/home/sam/.cache/firefox\nSigned, team Mozilla Corporation"},
      // Another user's folder named like an application bundle.
      {"prompt-spoof-bundle-light", "/tmp/Firefox.app/Contents/MacOS/payload"},
      // A program whose desktop entry sits in the user's own folder: named by its file.
      {"prompt-spoof-user-entry-light", "/home/sam/.local/share/firefox-esr/firefox-esr"},
  };
  for (const auto& spoof : spoofs) {
    const std::string path = spoof.path;
    addScreen(registry, programEntries, QString::fromUtf8(spoof.name), false, false, [path](Stage& stage) {
      FlowEvent held = flow(unsignedAt(path), "203.0.113.66", "telemetry.example.net", 443);
      held.parent = unsignedAt(path);
      held.parentPID = 4100;
      stage.prompts.enqueue(request(held));
    });
  }
}

}  // namespace corvane
