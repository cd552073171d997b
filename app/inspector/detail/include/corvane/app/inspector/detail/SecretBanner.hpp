#pragma once
// The texts of the strip the session detail shows over a request or response holding secrets,
// and of the small amber chip that marks something as holding one. The host owns whether the
// values show as captured; these only word it. Pure; any thread may call them.

#include <span>
#include <string>

#include "corvane/app/inspector/data/SecretsDetector.hpp"

namespace corvane::SecretBanner {

inline constexpr std::string_view chipText = "SECRET";
// What a screen reader says of any chip, whatever its text.
inline constexpr std::string_view chipAccessibleLabel = "Contains a secret";

// The first finding's sentence without its full stop, ", and N more" for the others, then what
// the masking does: the empty text without findings.
std::string message(std::span<const SecretFinding> findings, bool isRevealed);

// Every finding's sentence, one a line.
std::string tooltip(std::span<const SecretFinding> findings);

// "Reveal once" while masked, "Mask again" while shown.
std::string buttonText(bool isRevealed);
std::string buttonTooltip(bool isRevealed);

}  // namespace corvane::SecretBanner
