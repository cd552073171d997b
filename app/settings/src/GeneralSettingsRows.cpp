#include "corvane/app/settings/GeneralSettingsRows.hpp"

namespace corvane {

namespace {

struct StatusLook {
  std::string_view symbol;
  Tone symbolTone;
  Tone labelTone;
};

StatusLook statusLook(ProtectionState status) {
  switch (status) {
    case ProtectionState::notInstalled:
    case ProtectionState::off: return {"shield.slash", Tone::Secondary, Tone::Secondary};
    case ProtectionState::needsApproval: return {"shield.lefthalf.filled.badge.checkmark", Tone::Amber, Tone::Amber};
    case ProtectionState::restartRequired: return {"shield.lefthalf.filled", Tone::Amber, Tone::Amber};
    case ProtectionState::connecting: return {"shield.lefthalf.filled", Tone::Secondary, Tone::Secondary};
    case ProtectionState::protected_: return {"shield.lefthalf.filled", Tone::Accent, Tone::Accent};
    case ProtectionState::travel: return {"airplane", Tone::Amber, Tone::Amber};
    case ProtectionState::locked: return {"lock.shield.fill", Tone::Red, Tone::Red};
    case ProtectionState::problem: return {"exclamationmark.shield.fill", Tone::Red, Tone::Red};
  }
  return {"shield.lefthalf.filled", Tone::Secondary, Tone::Secondary};
}

struct ResponseTexts {
  std::string_view description;
  std::string_view catchText;
};

ResponseTexts responseTexts(CrashResponse response) {
  if (response == CrashResponse::block) {
    return {
        "Only connections an allow rule names go through. Everything else is blocked, including apps without a "
        "rule and parts of the system. This holds until Corvane runs again, also after repeated crashes. "
        "Quitting Corvane yourself does not count.",
        "The catch: if a Corvane bug keeps it from running, this computer has almost no network until Corvane is "
        "back. To get online again, open Corvane. If it will not start, turn protection off: run sudo "
        "/usr/libexec/corvane/corvane-filter-switch off in a terminal."};
  }
  return {
      "Apps with a rule keep working as their rule says. Apps without a rule are blocked instead of being asked. "
      "Everything else follows your settings as usual.",
      "The catch: an app you have not decided on yet cannot connect until Corvane is back. A program that closes "
      "Corvane on purpose gains nothing by it."};
}

SettingsRowSpec textRow(std::string label, std::string help) {
  SettingsRowSpec row;
  row.label = std::move(label);
  row.help = std::move(help);
  return row;
}

SettingsRowSpec toggleRow(std::string action, std::string label, std::string help, bool on) {
  SettingsRowSpec row = textRow(std::move(label), std::move(help));
  row.control = SettingsControl::toggle;
  row.action = std::move(action);
  row.on = on;
  return row;
}

SettingsGroupSpec protectionGroup(const GeneralInputs& in) {
  SettingsGroupSpec group{.title = "Protection", .footer = "", .rows = {}};

  SettingsRowSpec status = textRow("Status", in.geek ? statusDetailLine(in) : "");
  const StatusLook look = statusLook(in.status);
  status.control = SettingsControl::text;
  status.symbol = std::string(look.symbol);
  status.symbolTone = look.symbolTone;
  status.value = in.statusLabel;
  status.valueTone = look.labelTone;
  status.valueMedium = true;
  group.rows.push_back(std::move(status));

  SettingsRowSpec protection = toggleRow(GeneralActions::protection, "Protection",
                                         "Checks every outbound connection against your rules.", in.switchOn);
  protection.large = true;
  protection.enabled = protectionSwitchEnabled(in);
  protection.locked = in.filterAlwaysOn || in.lockSettings;
  group.rows.push_back(std::move(protection));

  if (in.managedFilter && !in.isDemo) {
    SettingsRowSpec filter = textRow("Filter service", "Installed and turned on by your organization's configuration.");
    filter.control = SettingsControl::text;
    filter.value = "Managed by your organization";
    group.rows.push_back(std::move(filter));
  } else {
    SettingsRowSpec filter = textRow("Filter service",
                                     "Runs as the system service quillot.corvane.filter. The set-up guide installs, "
                                     "approves and starts it.");
    filter.control = SettingsControl::buttons;
    filter.buttons = {{GeneralActions::openSetupGuide, "Open Setup Guide"}};
    group.rows.push_back(std::move(filter));
  }
  return group;
}

SettingsGroupSpec startupGroup(const GeneralInputs& in) {
  SettingsGroupSpec group{.title = "Startup", .footer = startupFooter(in), .rows = {}};
  SettingsRowSpec login = toggleRow(
      GeneralActions::launchAtLogin, "Start Corvane when you log in",
      "Keeps the tray icon, prompts and monitors running after a restart. The filter "
      "itself runs either way.",
      in.registration == LoginRegistration::enabled || in.registration == LoginRegistration::requiresApproval);
  login.locked = in.lockSettings;
  group.rows.push_back(std::move(login));
  if (in.registration == LoginRegistration::requiresApproval) {
    SettingsRowSpec waiting = textRow("The desktop is waiting for your approval of the login item.", "");
    waiting.labelSymbol = "exclamationmark.triangle";
    waiting.labelTone = Tone::Secondary;
    group.rows.push_back(std::move(waiting));
  }
  return group;
}

SettingsGroupSpec failModeGroup(const GeneralInputs& in) {
  SettingsGroupSpec group{.title = "If Corvane stops working", .footer = failModeFooter(in.crashStatus), .rows = {}};
  SettingsRowSpec network = textRow("Network", failModeText);
  network.control = SettingsControl::picker;
  network.action = GeneralActions::crashResponse;
  network.pickerLabel = "When Corvane stops working";
  for (CrashResponse response : crashResponseOrder) {
    network.options.emplace_back(crashResponseOptionTitle(response));
    if (response == in.crashResponse) network.chosen = static_cast<int>(network.options.size()) - 1;
  }
  network.enabled = !in.isDemo;
  network.locked = in.crashResponseForced || in.lockSettings;
  group.rows.push_back(std::move(network));

  for (CrashResponse response : crashResponseOrder) {
    const ResponseTexts texts = responseTexts(response);
    group.rows.push_back(textRow(std::string(crashResponseOptionTitle(response)),
                                 std::string(texts.description) + " " + std::string(texts.catchText)));
  }

  SettingsRowSpec report = textRow("Problem report",
                                   "Versions, the crash record and Corvane's crash logs from this computer. You see "
                                   "it before anything is sent.");
  report.control = SettingsControl::buttons;
  report.buttons = {{GeneralActions::createReport, "Create Report", !in.isDemo}};
  group.rows.push_back(std::move(report));
  return group;
}

SettingsGroupSpec interfaceGroup(const GeneralInputs& in) {
  SettingsGroupSpec group{.title = "Interface", .footer = "", .rows = {}};
  SettingsRowSpec mode = textRow("Mode", in.geekStored ? "Everything: live table, full rule editor, precedence, lock."
                                                       : "Essentials only: state, apps, allow or block.");
  mode.control = SettingsControl::picker;
  mode.action = GeneralActions::mode;
  mode.pickerLabel = "Interface mode";
  mode.options = {"Simple", "Geek"};
  mode.chosen = in.geekStored ? 1 : 0;
  mode.locked = in.modeForced || in.lockSettings;
  group.rows.push_back(std::move(mode));

  SettingsRowSpec style = textRow("Style", in.glowStored ? "The new glow controls, with the rule import and export "
                                                           "surfaces."
                                                         : "The shipped Corvane look.");
  style.control = SettingsControl::picker;
  style.action = GeneralActions::style;
  style.pickerLabel = "Interface style";
  style.options = {"Corvane", "New UI"};
  style.chosen = in.glowStored ? 1 : 0;
  group.rows.push_back(std::move(style));
  return group;
}

SettingsGroupSpec uninstallGroup(const GeneralInputs& in) {
  SettingsGroupSpec group{.title = "Uninstall", .footer = in.uninstallError.value_or(""), .rows = {}};
  SettingsRowSpec row = textRow("Uninstall Corvane",
                                "Removes the filter service, the content filter, the login item and the helpers, then "
                                "Corvane itself. Your rules and settings stay on this computer. The system asks for "
                                "an administrator's password.");
  row.control = SettingsControl::buttons;
  row.buttons = {{GeneralActions::uninstall, in.uninstalling ? "Uninstalling..." : "Uninstall...",
                  !in.isDemo && !in.uninstalling && !in.managedFilter, true}};
  group.rows.push_back(std::move(row));
  return group;
}

}  // namespace

std::string_view crashResponseOptionTitle(CrashResponse response) {
  return response == CrashResponse::block ? "Block everything until Corvane is back" : "Keep the network working";
}

std::string statusDetailLine(const GeneralInputs& in) {
  std::string line;
  if (in.isDemo) {
    line = in.switchOn ? "Filter active (demo)" : "Filter disabled (demo)";
  } else {
    line = in.filterErrorText;
  }
  line += ". ";
  if (!in.isDemo && in.hasClient && in.refusedByFilter) {
    line += "Filter does not recognise this app";
  } else {
    line += in.isFilterOn ? "Filter connected" : "Filter not connected";
  }
  line += ".";
  return line;
}

bool protectionSwitchEnabled(const GeneralInputs& in) {
  switch (in.status) {
    case ProtectionState::notInstalled:
    case ProtectionState::needsApproval:
    case ProtectionState::restartRequired:
    case ProtectionState::problem: return false;
    case ProtectionState::off:
    case ProtectionState::connecting:
    case ProtectionState::protected_:
    case ProtectionState::travel:
    case ProtectionState::locked: return in.isDemo || !in.managedFilter;
  }
  return false;
}

std::string startupFooter(const GeneralInputs& in) {
  if (in.loginError) return "The login item could not be changed: " + *in.loginError;
  if (in.isDemo) return "";
  if (!in.installedPlace) return "Install Corvane from its package to start it at login.";
  return "";
}

std::string failModeFooter(const std::optional<CrashWatchStatus>& status) {
  std::string footer;
  if (status && status->safeMode)
    footer += "Corvane stopped several times in a short while. Nothing was let through because of it. ";
  if (status && status->blocking == true)
    footer += "Everything without an allow rule is blocked until Corvane is back. ";
  footer +=
      "If the filter process itself stops or crashes, new connections wait until it runs again. Last resort: turn "
      "protection off with sudo /usr/libexec/corvane/corvane-filter-switch off.";
  return footer;
}

std::vector<SettingsGroupSpec> generalGroups(const GeneralInputs& in) {
  return {protectionGroup(in), startupGroup(in), failModeGroup(in), interfaceGroup(in), uninstallGroup(in)};
}

}  // namespace corvane
