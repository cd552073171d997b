#include "corvane/app/kit/StatusTexts.hpp"

#include <algorithm>
#include <cmath>

namespace corvane {
namespace {

// Halves away from zero; what is not finite counts as 0, so no text ever reads "nan".
long long roundedSeconds(double seconds) { return std::isfinite(seconds) ? std::llround(seconds) : 0; }

long long roundedMinutes(long long seconds) { return std::llround(static_cast<double>(seconds) / 60.0); }

}  // namespace

std::optional<QString> unitErrorAdvice(int code) {
  // The codes the services give with their sentence (UnitRequestError's).
  switch (code) {
    case 4:
      return QStringLiteral("The filter is missing from this copy of Corvane. Install the Corvane package again.");
    case 11:
    case 12:
      return QStringLiteral(
          "The request was cancelled. Try again and approve it when this computer asks for your password.");
    case 13:
      return QStringLiteral(
          "An administrator has to approve the filter first. Try again and approve it when this computer asks for your "
          "password.");
    default: return std::nullopt;
  }
}

QString setupProgressText(int stepsDone) {
  switch (std::max(stepsDone, 0)) {
    case 0: return QStringLiteral("Four steps, about a minute.");
    case 1: return QStringLiteral("Three of four steps left, about a minute.");
    case 2: return QStringLiteral("Two of four steps left, about a minute.");
    case 3: return QStringLiteral("One step left, about a minute.");
    default: return QStringLiteral("Almost done.");
  }
}

QString downloadProgressText(std::uint64_t received, std::uint64_t expected) {
  const auto megabytes = [](std::uint64_t bytes) {
    return QString::asprintf("%.1f", static_cast<double>(bytes) / 1'000'000.0);
  };
  return megabytes(std::min(received, expected)) + QStringLiteral(" of ") + megabytes(expected) + QStringLiteral(" MB");
}

QString shortDurationText(double seconds) {
  const long long n = roundedSeconds(seconds);
  if (n < 60) return QString::number(n) + QStringLiteral(" s");
  return QString::number(roundedMinutes(n)) + QStringLiteral(" min");
}

QString longDurationText(double seconds) {
  const long long n = roundedSeconds(seconds);
  if (n < 60) return n == 1 ? QStringLiteral("1 second") : QString::number(n) + QStringLiteral(" seconds");
  const long long m = roundedMinutes(n);
  return m == 1 ? QStringLiteral("1 minute") : QString::number(m) + QStringLiteral(" minutes");
}

QString reaskSentence(bool blocks, double seconds) {
  return (blocks ? QStringLiteral("blocks") : QStringLiteral("denies")) + QStringLiteral(" it, asks again in ") +
         shortDurationText(seconds) + QStringLiteral(".");
}

QString percentText(double fraction) {
  // NaN fails the comparison, so it reads 0% too. The nudge keeps 0.29 at 29% although 0.29 * 100
  // is a hair below 29 in binary.
  const double share = fraction >= 0 ? std::floor(std::min(fraction, 1.0) * 100.0 + 1e-9) : 0.0;
  return QString::number(static_cast<int>(share)) + QStringLiteral("%");
}

}  // namespace corvane
