#include "corvane/cli/MonitorKeys.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

namespace corvane {
namespace {

using Kind = Key::Kind;

// Removes the last grapheme cluster, so a letter typed with a combining mark goes in one press.
void dropLastCharacter(std::string& text) {
  if (text.empty()) return;
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
  std::unique_ptr<UText, decltype(&utext_close)> textGuard(utext, &utext_close);
  UBreakIterator* iterator = U_SUCCESS(status) ? ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status) : nullptr;
  std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> iteratorGuard(iterator, &ubrk_close);
  std::int32_t start = -1;
  if (U_SUCCESS(status) && iterator) {
    ubrk_setUText(iterator, utext, &status);
    if (U_SUCCESS(status)) start = ubrk_preceding(iterator, static_cast<std::int32_t>(text.size()));
  }
  if (start == UBRK_DONE || start < 0) {
    // Without ICU's answer, fall back to the last code point.
    std::size_t cut = text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    start = static_cast<std::int32_t>(cut);
  }
  text.resize(static_cast<std::size_t>(start));
}

bool handleFilterKey(MonitorUI& ui, const Key& key) {
  switch (key.kind()) {
    case Kind::enter:
      ui.filter = ui.filterDraft;
      ui.editingFilter = false;
      ui.scroll = 0;
      return true;
    case Kind::escape:
      ui.editingFilter = false;
      ui.filterDraft = ui.filter;
      return true;
    case Kind::backspace: dropLastCharacter(ui.filterDraft); return true;
    case Kind::character: ui.filterDraft += key.text(); return true;
    default: return true;
  }
}

void handleHelpKey(MonitorUI& ui, const Key& key) {
  if (key.kind() == Kind::enter || key.kind() == Kind::escape || key.kind() == Kind::f1 || key.is("?") || key.is("q")) {
    ui.showHelp = false;
  }
}

std::int64_t scrolledBy(std::int64_t scroll, std::int64_t step) {
  const std::int64_t from = std::clamp<std::int64_t>(scroll, 0, scrollToEnd);
  return std::clamp<std::int64_t>(from + step, 0, scrollToEnd);
}

Screen steppedScreen(Screen screen, int step) {
  const int index = static_cast<int>(screen) - 1;
  const int count = static_cast<int>(allScreens.size());
  return allScreens[static_cast<std::size_t>(((index + step) % count + count) % count)];
}

void handleMonitorKey(MonitorUI& ui, const Key& key, const MonitorSnapshot& snapshot, bool promptShown) {
  const bool monitorMode = ui.mode == MonitorUI::Mode::monitor;
  switch (key.kind()) {
    case Kind::up: ui.scroll = scrolledBy(ui.scroll, -1); return;
    case Kind::down: ui.scroll = scrolledBy(ui.scroll, 1); return;
    case Kind::pageUp: ui.scroll = scrolledBy(ui.scroll, -10); return;
    case Kind::pageDown: ui.scroll = scrolledBy(ui.scroll, 10); return;
    case Kind::home: ui.scroll = 0; return;
    case Kind::end: ui.scroll = scrollToEnd; return;
    case Kind::tab:
    case Kind::backTab:
      if (monitorMode) {
        ui.screen = steppedScreen(ui.screen, key.kind() == Kind::tab ? 1 : -1);
        ui.scroll = 0;
      }
      return;
    case Kind::escape:
      ui.filter.clear();
      ui.filterDraft.clear();
      ui.scroll = 0;
      return;
    case Kind::enter:
      if (promptShown) ui.decisionHidden = false;
      return;
    case Kind::f1: ui.showHelp = true; return;
    case Kind::character: break;
    default: return;
  }
  const std::string& c = key.text();
  if (c == "k") {
    ui.scroll = scrolledBy(ui.scroll, -1);
  } else if (c == "j") {
    ui.scroll = scrolledBy(ui.scroll, 1);
  } else if (c == "g") {
    ui.scroll = 0;
  } else if (c == "G") {
    ui.scroll = scrollToEnd;
  } else if (c == "1" || c == "2" || c == "3" || c == "4") {
    if (monitorMode) {
      ui.screen = *screenFromRawValue(c[0] - '0');
      ui.scroll = 0;
    }
  } else if (c == "/") {
    ui.editingFilter = true;
    ui.filterDraft = ui.filter;
  } else if (c == "p" || c == " ") {
    ui.paused = !ui.paused;
    if (ui.paused) {
      ui.frozenEvents = snapshot.events;
    } else {
      ui.frozenEvents.reset();
    }
  } else if (c == "s") {
    ui.sort = next(ui.sort);
    ui.scroll = 0;
  } else if (c == "i") {
    ui.direction = next(ui.direction);
    ui.scroll = 0;
  } else if (c == "d") {
    if (promptShown) ui.decisionHidden = false;
  } else if (c == "q") {
    ui.quit = true;
  } else if (c == "?" || c == "h") {
    ui.showHelp = true;
  }
}

}  // namespace

std::vector<PromptRequest> shownPrompts(const MonitorUI& ui, const MonitorSnapshot& snapshot) {
  std::vector<PromptRequest> shown;
  for (const PromptRequest& prompt : snapshot.prompts) {
    if (ui.seenPrompts.contains(prompt.id)) shown.push_back(prompt);
  }
  return shown;
}

bool decisionHasKeyboard(const MonitorUI& ui, const MonitorSnapshot& snapshot) {
  if (ui.mode != MonitorUI::Mode::decideOnly && ui.decisionHidden) return false;
  return std::any_of(snapshot.prompts.begin(), snapshot.prompts.end(),
                     [&](const PromptRequest& prompt) { return ui.seenPrompts.contains(prompt.id); });
}

std::optional<DecisionChoice> handleKey(MonitorUI& ui, const Key& key, const MonitorSnapshot& snapshot, Date now) {
  if (key.kind() == Kind::ctrlC) {
    ui.quit = true;
    return std::nullopt;
  }
  if (key.kind() == Kind::ctrlL) return std::nullopt;
  if (ui.editingFilter) {
    handleFilterKey(ui, key);
    return std::nullopt;
  }
  if (ui.showHelp) {
    handleHelpKey(ui, key);
    return std::nullopt;
  }
  if (decisionHasKeyboard(ui, snapshot)) return handleDecisionKey(ui, key, snapshot, now);
  handleMonitorKey(ui, key, snapshot, !shownPrompts(ui, snapshot).empty());
  return std::nullopt;
}

std::optional<DecisionChoice> handleDecisionKey(MonitorUI& ui, const Key& key, const MonitorSnapshot& snapshot,
                                                Date now) {
  const std::vector<PromptRequest> shown = shownPrompts(ui, snapshot);
  if (shown.empty()) return std::nullopt;
  const auto count = static_cast<std::int64_t>(shown.size());
  const std::int64_t current = std::clamp<std::int64_t>(ui.promptIndex, 0, count - 1);

  auto answer = [&](Verdict verdict) -> std::optional<DecisionChoice> {
    // A shown prompt has gone since the frame on screen, so the selection may have slid onto
    // another prompt than the card the user is reading: wait for the next frame.
    if (shown.size() != ui.seenPrompts.size()) return std::nullopt;
    return makeDecisionChoice(ui, shown, verdict, now);
  };

  switch (key.kind()) {
    case Kind::up:
    case Kind::left:
    case Kind::backTab: ui.promptIndex = (current + count - 1) % count; return std::nullopt;
    case Kind::down:
    case Kind::right:
    case Kind::tab: ui.promptIndex = (current + 1) % count; return std::nullopt;
    case Kind::escape:
      if (ui.mode == MonitorUI::Mode::monitor) ui.decisionHidden = true;
      return std::nullopt;
    case Kind::f1: ui.showHelp = true; return std::nullopt;
    case Kind::character: break;
    default: return std::nullopt;
  }
  const std::string& c = key.text();
  if (c == "n") {
    ui.promptIndex = (current + 1) % count;
  } else if (c == "a" || c == "A") {
    return answer(Verdict::allow);
  } else if (c == "d" || c == "D") {
    return answer(Verdict::deny);
  } else if (c == "h") {
    ui.granularity = RuleGranularity::appAndHost;
  } else if (c == "p") {
    ui.granularity = RuleGranularity::appHostAndPort;
  } else if (c == "w") {
    ui.granularity = RuleGranularity::app;
  } else if (c == "o") {
    ui.scope = RuleScope::once;
  } else if (c == "r") {
    ui.scope = RuleScope::untilQuit;
  } else if (c == "f") {
    ui.scope = RuleScope::forever;
  } else if (c == "l") {
    if (ui.mode == MonitorUI::Mode::monitor) ui.decisionHidden = true;
  } else if (c == "?") {
    ui.showHelp = true;
  } else if (c == "q") {
    ui.quit = true;
  }
  return std::nullopt;
}

void applyDecisionChoice(const DecisionChoice& choice, MonitorStore& store, PromptAnswerer& answerer) {
  answerer.answer(choice.id, choice.decision);
  store.removePrompt(choice.id);
  store.withLock([&](MonitorStore::Locked& locked) { locked.recordDecision(choice.record); });
}

KeyBatchResult handleKeys(MonitorUI& ui, std::span<const Key> keys, MonitorStore& store, PromptAnswerer& answerer,
                          Date now, bool fullFrameShown) {
  KeyBatchResult result;
  auto takeSnapshot = [&] {
    MonitorSnapshot snapshot = store.withLock([&](MonitorStore::Locked& locked) { return locked.snapshot(now); });
    // Only the size notice was on screen: no prompt was shown, so none is offered to the keys.
    if (!fullFrameShown) snapshot.prompts.clear();
    return snapshot;
  };
  MonitorSnapshot snapshot = takeSnapshot();
  for (const Key& key : keys) {
    if (key.kind() == Kind::ctrlL) {
      result.redraw = true;
      continue;
    }
    if (const std::optional<DecisionChoice> choice = handleKey(ui, key, snapshot, now)) {
      applyDecisionChoice(*choice, store, answerer);
      ++result.answered;
      const std::unordered_set<Uuid> shownBefore = ui.seenPrompts;
      snapshot = takeSnapshot();
      ui.sync(snapshot);
      // The sync marks every pending prompt as seen; one that arrived after the frame on screen
      // has still not been shown, so the following keys must not answer it.
      std::erase_if(ui.seenPrompts, [&](const Uuid& id) { return !shownBefore.contains(id); });
    }
    if (ui.quit) break;
  }
  return result;
}

}  // namespace corvane
