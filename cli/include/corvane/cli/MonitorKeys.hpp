#pragma once
// What each key does to the monitor's view state, by what has the keyboard: the filter's line
// editor, then the help box, then the decision card, then the monitor itself.
//
// The decision card takes keys only for prompts the user has been shown: those pending at the
// last sync (the one before the frame on screen, or after an answer). A prompt that arrived
// since gives the keys to nobody new, so a key typed for the monitor never answers it; and
// while a shown prompt has gone since, the selection may no longer be the card on screen, so
// the allow and deny keys wait for the next frame.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "corvane/cli/DecisionChoice.hpp"
#include "corvane/cli/Key.hpp"
#include "corvane/cli/MonitorSnapshot.hpp"
#include "corvane/cli/MonitorStore.hpp"
#include "corvane/cli/MonitorUI.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

// `scroll` after End: past any list, which then shows its last page.
inline constexpr std::int64_t scrollToEnd = (std::int64_t{1} << 62) - 1;

// Sends an answer to the filter (the link, through respondToPrompt:decision:).
class PromptAnswerer {
 public:
  virtual ~PromptAnswerer() = default;
  virtual void answer(const Uuid& promptId, const PromptDecision& decision) = 0;
};

// The snapshot's pending prompts that were pending at the last sync, oldest first.
std::vector<PromptRequest> shownPrompts(const MonitorUI& ui, const MonitorSnapshot& snapshot);

// Whether the decision card has the keyboard: a shown prompt is pending and the card is not put
// away (it never is in decideOnly mode). Filter editing and help come before it.
bool decisionHasKeyboard(const MonitorUI& ui, const MonitorSnapshot& snapshot);

// Applies one key; the result is present only when an allow or deny key answered a prompt,
// recorded at `now`. Ctrl-L changes nothing here: the main loop redraws for it.
std::optional<DecisionChoice> handleKey(MonitorUI& ui, const Key& key, const MonitorSnapshot& snapshot, Date now);

// The card's keys; called by handleKey while the card has the keyboard.
std::optional<DecisionChoice> handleDecisionKey(MonitorUI& ui, const Key& key, const MonitorSnapshot& snapshot,
                                                Date now);

// Carries out an answer: sends it, drops the prompt from the store and keeps its record among
// the answers. The prompt leaves the store even when the answer could not be sent, so the
// filter settles it by its own prompt handling.
void applyDecisionChoice(const DecisionChoice& choice, MonitorStore& store, PromptAnswerer& answerer);

struct KeyBatchResult {
  bool redraw = false;  // Ctrl-L was pressed: write the next frame whole
  int answered = 0;     // prompts answered
};

// One read's keys in order against a snapshot taken now. After an answer the store is updated
// and the state synced with a fresh snapshot, which the following keys use (so a second allow
// answers the next shown prompt); prompts that arrived meanwhile stay unshown until the next
// frame. Stops after the key that sets `quit`. `fullFrameShown` is false while the terminal is
// below the minimum size and the frame on screen is only the size notice: then no prompt was
// shown and no key answers one.
KeyBatchResult handleKeys(MonitorUI& ui, std::span<const Key> keys, MonitorStore& store, PromptAnswerer& answerer,
                          Date now, bool fullFrameShown);

}  // namespace corvane
