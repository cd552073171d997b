#pragma once
// The colour roles a view model hands its view, by name in QML (`Tone.Accent`); the palette
// (`Colors.toneColors[tone]`) turns a role into the colour of the current appearance.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <cstdint>

namespace corvane {
namespace tones {
Q_NAMESPACE
QML_NAMED_ELEMENT(Tone)

enum class Tone : std::uint8_t { Primary, Secondary, Tertiary, Accent, Amber, Red, White };
Q_ENUM_NS(Tone)

}  // namespace tones

using tones::Tone;

}  // namespace corvane
