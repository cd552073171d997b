#pragma once
// What a settings pane lays out, as plain values: groups of rows, each row a label with its help
// line and one trailing control (a switch, a picker, buttons, a text or a fill meter), with the
// states a view draws (on, chosen option, disabled, locked by the organisation). Each control
// names the action it runs, so one view model carries every pane's choices back to its owner.
// Pure values, table-tested without Qt.

#include <optional>
#include <string>
#include <vector>

#include "corvane/app/kit/Tone.hpp"

namespace corvane {

// The row's trailing control.
enum class SettingsControl : std::uint8_t { none, toggle, picker, buttons, text, meter };

struct SettingsButton {
  std::string action;
  std::string title;
  bool enabled = true;
  bool destructive = false;
  bool operator==(const SettingsButton&) const = default;
};

struct SettingsRowSpec {
  SettingsControl control = SettingsControl::none;
  // What the toggle or the picker runs (with the new value or the option's index).
  std::string action;
  std::string label;
  std::string help;
  // A symbol before the label (a warning), in the label's tone.
  std::string labelSymbol;
  Tone labelTone = Tone::Primary;
  // A symbol before the trailing text (the status row), in its tone.
  std::string symbol;
  Tone symbolTone = Tone::Secondary;
  // toggle
  bool on = false;
  bool large = false;
  Tone tint = Tone::Accent;
  // picker: its accessible label, the options' titles and the chosen one (-1: none matches)
  std::string pickerLabel;
  std::vector<std::string> options;
  int chosen = -1;
  // text (and the meter's count), in its tone; `valueWeight` medium for a status label
  std::string value;
  Tone valueTone = Tone::Secondary;
  bool valueMedium = false;
  // meter: the filled share, 0 to 1
  double fill = 0;
  std::vector<SettingsButton> buttons;
  // The control cannot be changed (the buttons keep their own state).
  bool enabled = true;
  // The organisation fixes it: disabled and followed by the managed caption.
  bool locked = false;
  bool operator==(const SettingsRowSpec&) const = default;
};

struct SettingsGroupSpec {
  std::string title;
  std::string footer;
  std::vector<SettingsRowSpec> rows;
  bool operator==(const SettingsGroupSpec&) const = default;
};

// The row called `label` in `groups`, or none; what tests and the view's finders look rows up by.
const SettingsRowSpec* findRow(const std::vector<SettingsGroupSpec>& groups, std::string_view label);
const SettingsGroupSpec* findGroup(const std::vector<SettingsGroupSpec>& groups, std::string_view title);

// "1 second", "45 seconds", "1 minute", "5 minutes": seconds rounded half away from zero, and
// from 60 on minutes rounded likewise.
std::string durationText(double seconds);

}  // namespace corvane
