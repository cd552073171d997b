#include "corvane/app/blocklists/BlocklistsTexts.hpp"

namespace corvane {

QVariantMap BlocklistsTexts::texts() {
  static const QVariantMap map = {
      {"updateAll", "Update all"},
      {"searchPrompt", "Search blocked domains"},
      {"customDomains", "Custom blocked domains"},
      {"domainPrompt", "ads.example.com"},
      {"add", "Add"},
      {"noneYet", "None yet"},
      {"remove", "Remove "},
      {"updateOnLaunch", "Update on every launch"},
      {"usingInstalledData", "Using the installed data"},
  };
  return map;
}

}  // namespace corvane
