#pragma once
// Short texts that read the same in every view: advice for a system-extension activation error,
// set-up and download progress, durations, the prompt's re-ask sentence and percentages.

#include <QString>
#include <cstdint>
#include <optional>

namespace corvane {

// One sentence of advice for a failed activation by the services' code (UnitRequestError's:
// 4 not installed, 11 and 12 cancelled, 13 needs an administrator); none for any other code. The
// services' own sentence says what happened, so the advice is keyed on the code, never on it.
std::optional<QString> unitErrorAdvice(int code);

// "Four steps, about a minute." ... "Almost done.", by the steps finished of four.
QString setupProgressText(int stepsDone);
// "12.3 of 45.6 MB": never more received than expected.
QString downloadProgressText(std::uint64_t received, std::uint64_t expected);
// "59 s", "2 min"; a value that is not finite reads as 0.
QString shortDurationText(double seconds);
// "1 second", "0 seconds", "2 minutes".
QString longDurationText(double seconds);
// "blocks it, asks again in 5 min." (simple mode) or "denies it, ..." (geek mode).
QString reaskSentence(bool blocks, double seconds);
// "99%" for 0.999, "100%" for anything above 1, "0%" below 0 or for no number.
QString percentText(double fraction);

}  // namespace corvane
