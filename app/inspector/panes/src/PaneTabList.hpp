#pragma once
// A pane's tabs as the QML tab row reads them: {tab, title} each.

#include <QVariantList>
#include <vector>

#include "corvane/app/inspector/panes/PaneTexts.hpp"

namespace corvane {

QVariantList paneTabList(const std::vector<PaneTab>& tabs);

}  // namespace corvane
