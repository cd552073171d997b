#include "corvane/cli/Style.hpp"

namespace corvane {

std::string_view styleSequence(Style style) {
  switch (style) {
    case Style::plain: return "\x1b[0m";
    case Style::dim: return "\x1b[0;38;5;248m";
    case Style::faint: return "\x1b[0;38;5;240m";
    case Style::bold: return "\x1b[0;1m";
    case Style::steel: return "\x1b[0;38;5;75m";
    case Style::steelBold: return "\x1b[0;1;38;5;75m";
    case Style::amber: return "\x1b[0;38;5;214m";
    case Style::amberBold: return "\x1b[0;1;38;5;214m";
    case Style::red: return "\x1b[0;38;5;203m";
    case Style::redBold: return "\x1b[0;1;38;5;203m";
    case Style::header: return "\x1b[0;1;38;5;255;48;5;25m";
    case Style::headerDim: return "\x1b[0;38;5;153;48;5;25m";
    case Style::tab: return "\x1b[0;38;5;248;48;5;235m";
    case Style::tabActive: return "\x1b[0;1;38;5;255;48;5;24m";
    case Style::selected: return "\x1b[0;38;5;255;48;5;238m";
    case Style::key: return "\x1b[0;1;38;5;16;48;5;75m";
    case Style::modalTitle: return "\x1b[0;1;38;5;16;48;5;214m";
  }
  return "\x1b[0m";
}

}  // namespace corvane
