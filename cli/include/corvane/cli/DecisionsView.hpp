#pragma once
// The decide mode's main panel: the answers given from this terminal since it started, newest
// first; and the words used for a verdict and for rule choices wherever an answer is shown.

#include <string_view>

#include "corvane/cli/Canvas.hpp"
#include "corvane/cli/MonitorSnapshot.hpp"
#include "corvane/cli/MonitorUI.hpp"
#include "corvane/cli/Style.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

// "allow", "deny", "ask".
std::string_view verdictWords(Verdict verdict);
// "whole app", "this host", "host + port".
std::string_view granularityWords(RuleGranularity granularity);
// "once", "until restart", "forever".
std::string_view scopeWords(RuleScope scope);
// steel for allow, redBold for deny, amberBold for ask.
Style verdictStyle(Verdict verdict);

// The framed list "Decisions this session  <count>" in the rectangle; the two-line hint when
// nothing has been answered yet. The list does not scroll.
void drawDecisionsView(const MonitorUI& ui, Canvas& canvas, const MonitorSnapshot& snapshot, int x, int y, int width,
                       int height);

}  // namespace corvane
