#pragma once
// The panes of the settings section are the settings area's; the shell's navigation holds one.

#include "corvane/app/settings/SettingsPane.hpp"
