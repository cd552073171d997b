#pragma once
// Readies a QML engine for the application's views: the import path of the application's QML
// modules (qrc:/qt/qml), the symbol image provider (image://symbol/...) and the engine's
// Appearance. Every engine of the application does this first: the program's, the view tests'
// (ViewHarness) and the screenshot command's.

class QQmlEngine;

namespace corvane {

class Appearance;

namespace kit {

// `appearance` (not owned) becomes the engine's `Appearance`; none: one made from the environment
// override alone, on first use.
void prepareEngine(QQmlEngine& engine, Appearance* appearance = nullptr);

}  // namespace kit
}  // namespace corvane
