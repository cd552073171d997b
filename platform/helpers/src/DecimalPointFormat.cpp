#include "corvane/platform/helpers/DecimalPointFormat.hpp"

#include <locale.h>
#include <clocale>
#include <cstdarg>
#include <cstdio>

namespace corvane {

int formatWithDecimalPoint(char* out, std::size_t size, const char* format, ...) {
  // Made once and never freed: every thread may format at any time until the process ends.
  static const locale_t plain = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  // The thread's own locale for the call only, so other threads keep theirs.
  const locale_t before = plain ? ::uselocale(plain) : static_cast<locale_t>(nullptr);
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(out, size, format, arguments);
  va_end(arguments);
  if (plain) ::uselocale(before);
  return written;
}

}  // namespace corvane
