#pragma once
// The variables a set-group-ID start keeps: an allow-list, each name given one by one with the
// form its value must have. Every other variable is dropped, because libraries read variables of
// their own that load code (PipeWire's SPA_PLUGIN_DIR, GIO's, GTK's, Qt's) and no list of those can
// ever be complete. What is kept is what a desktop program needs to reach its display, its buses
// and its folders and to speak the user's language, and the product's own settings, which only the
// product's code reads (and which that code may still refuse in a set-group-ID run).

#include <string>
#include <string_view>
#include <vector>

namespace corvane::securestart {

enum class StartVariable {
  kept,       // named in the allow-list, with a value of its form
  notNamed,   // not in the allow-list
  malformed,  // named, but its value is not of its form (a relative path, "..", a control character)
};

// How a start judges the variable `name` with `value`.
StartVariable judgeStartVariable(std::string_view name, std::string_view value);

// The entries ("NAME=value") of `environment` that a set-group-ID start keeps, in order, the
// first of each name only.
std::vector<std::string> keptStartEnvironment(const std::vector<std::string>& environment);

}  // namespace corvane::securestart
