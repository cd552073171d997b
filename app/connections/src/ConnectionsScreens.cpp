#include "corvane/app/connections/ConnectionsScreens.hpp"

#include <vector>

#include "corvane/app/connections/GeekConnectionsModel.hpp"
#include "corvane/app/connections/SimpleConnectionsModel.hpp"

namespace corvane {

void fillConnectionLogForScreens(ConnectionLog& log) {
  const std::vector<FlowEvent> seen = log.events();
  if (seen.empty() || seen.size() >= log.capacity()) return;
  std::vector<FlowEvent> older;
  for (std::size_t i = 0; seen.size() + older.size() < log.capacity(); ++i) {
    FlowEvent copy = seen[i % seen.size()];
    copy.id = Uuid::random();
    copy.date = copy.date - 3600.0 * static_cast<double>(1 + i / seen.size());
    older.push_back(std::move(copy));
  }
  log.clear();
  for (auto event = older.rbegin(); event != older.rend(); ++event) log.append(*event);
  for (auto event = seen.rbegin(); event != seen.rend(); ++event) log.append(*event);
}

void registerConnectionsScreens(ScreenRegistry& registry, const ConnectionsScreenStage& stage, bool dark) {
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  struct ConnectionsScreen {
    const char* name;
    bool geek;
    int stage;  // 0 the list, 1 the inspector, 2 the quick decision sheet, 3 a program expanded
  };
  const std::vector<ConnectionsScreen> connectionsScreens = {
      {"connections-simple", false, 0},   {"connections-simple-expanded", false, 3}, {"connections-geek", true, 0},
      {"connections-inspector", true, 1}, {"connections-quick-decision", true, 2},
  };
  for (const ConnectionsScreen& screen : connectionsScreens) {
    registry.add({QString::fromLatin1(screen.name) + QStringLiteral("-") + tone,
                  AppearanceValues{.dark = dark, .reduceMotion = true},
                  [stage, screen](ScreenStage&) -> QQuickWindow* {
                    fillConnectionLogForScreens(*stage.log);
                    ConnectionsViewModel* connections = stage.showSection(screen.geek);
                    if (!connections) return nullptr;
                    if (GeekConnectionsModel* geek = connections->geekConnections()) {
                      geek->flush();
                      if (screen.stage >= 1 && geek->rowCount() > 2) {
                        geek->select(geek->data(geek->index(2), GeekConnectionsModel::RowIdRole).toString());
                        if (screen.stage == 2) geek->inspector()->startQuickDecision(static_cast<int>(Verdict::deny));
                      }
                    }
                    if (SimpleConnectionsModel* simple = connections->simpleConnections()) {
                      simple->flush();
                      if (screen.stage == 3 && simple->rowCount() > 0) {
                        simple->setExpanded(
                            simple->data(simple->index(0), SimpleConnectionsModel::AppIdRole).toString(), true);
                      }
                    }
                    return stage.showWindow();
                  },
                  [stage] { stage.hideWindow(); }});
  }
}

}  // namespace corvane
