#pragma once
// What the editors' models share: the store they edit, and the Composer's own words for where a
// request's secrets are kept and for a time-out typed in the user's locale.

#include <QLocale>
#include <QString>
#include <optional>

#include "corvane/app/inspector/composer/ComposerStore.hpp"

namespace corvane {

// The time-out as the field shows it: the user's decimal form, no grouping ("30", "2,5").
QString timeoutText(double seconds, const QLocale& locale = QLocale());
// A typed time-out in the user's locale; none when it is not a number (the value stays).
std::optional<double> parseTimeout(const QString& text, const QLocale& locale = QLocale());

// The collection holding the saved request of `id`, the first in collection order.
const ComposerCollection* collectionHolding(const std::vector<ComposerCollection>& collections, const Uuid& id);

}  // namespace corvane
