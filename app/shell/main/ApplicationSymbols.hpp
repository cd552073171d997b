#pragma once
// Every symbol name the application's tables can give, table by table, for the one check that
// each has its icon in SymbolIcons' table (the tests and the screenshot command run it). A table
// joins with one `add` line in ApplicationSymbols.cpp.

#include "corvane/app/kit/SymbolUses.hpp"

namespace corvane::program {

SymbolUses applicationSymbolUses();

}  // namespace corvane::program
