#pragma once
// What the dossier view shows of a dossier, as plain values: the verdict panel's words, symbol and
// tone for the program's origin, and the rows of the fact grid in simple and geek mode.

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/app/apps/AppDossier.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

struct AppDossierRow {
  std::string label;
  std::string value;
  // Shown in a small monospaced font.
  bool mono = false;
  // Has a copy button.
  bool copy = false;

  bool operator==(const AppDossierRow&) const = default;
};

struct AppDossierOriginLook {
  std::string label;
  std::string explanation;
  std::string symbol;
  // Accent for a program whose origin vouches for it, amber for a warning, red for a mismatch.
  Tone tone = Tone::Amber;

  bool operator==(const AppDossierOriginLook&) const = default;
};

namespace appdossier {
inline constexpr const char* title = "About this program";
inline constexpr const char* loading = "Reading the program and its records...";
inline constexpr const char* reveal = "Show in File Manager";
inline constexpr const char* geekNote = "Hashes, privileges and paths show in Geek mode.";
// The panel's width, the hairline and the grid's ideal width: narrower panes stack the two.
inline constexpr double wideWidth = 230 + 1 + 320;
}  // namespace appdossier

AppDossierOriginLook appDossierOriginLook(const AppDossier& dossier);

// Rows in their fixed order; a row whose value is empty is left out.
std::vector<AppDossierRow> appDossierRows(const AppDossier& dossier, bool geek);

// Decimal units, as the file manager counts: 512 bytes, 1.2 KB, 104.9 MB.
std::string dossierByteCount(std::int64_t bytes);
// The local date with a short time: "28 Dec 2026, 14:05".
std::string dossierDate(double secondsSince1970);

}  // namespace corvane
