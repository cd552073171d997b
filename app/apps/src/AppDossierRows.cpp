#include "corvane/app/apps/AppDossierRows.hpp"
#include "corvane/platform/helpers/DecimalPointFormat.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace corvane {
namespace {

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

std::string hardening(const AppDossier& dossier) {
  std::vector<std::string> parts;
  if (dossier.elf) {
    parts.push_back(dossier.pie ? "PIE" : "No PIE");
    parts.push_back(dossier.fullRelro ? "full RELRO" : "no full RELRO");
    parts.push_back(dossier.stackProtector ? "stack protector" : "no stack protector");
  } else if (dossier.scriptInterpreter) {
    parts.push_back("A script run by " + *dossier.scriptInterpreter);
  } else {
    parts.push_back("Not a program this computer can read");
  }
  parts.push_back(dossier.sandbox ? *dossier.sandbox : "not sandboxed");
  return joined(parts, ", ");
}

}  // namespace

AppDossierOriginLook appDossierOriginLook(const AppDossier& dossier) {
  using Origin = AppDossier::Origin;
  const std::string seal = "checkmark.seal", warning = "exclamationmark.triangle";
  AppDossierOriginLook look{dossier.originLabel(), "", warning, Tone::Amber};
  switch (dossier.origin) {
    case Origin::invalid:
      look.explanation =
          "The file is not what its package or this computer's identity list recorded. It may have been changed "
          "after it was installed. Treat it with suspicion.";
      look.symbol = "xmark.circle.fill";
      look.tone = Tone::Red;
      break;
    case Origin::distribution:
      look.explanation = "Comes from the Debian archive through a signed apt source, and the file is unchanged.";
      look.symbol = seal;
      look.tone = Tone::Accent;
      break;
    case Origin::storeProgram:
      look.explanation = dossier.originDetail == "Snap"
                             ? "Installed from the Snap Store, which signs each program and runs it confined."
                             : "Installed from a Flatpak store, which signs each program and runs it in a sandbox.";
      look.symbol = seal;
      look.tone = Tone::Accent;
      break;
    case Origin::signedRepository:
      look.explanation =
          "apt checked the repository's signature, so this is the build the repository published, unchanged.";
      look.symbol = seal;
      look.tone = Tone::Accent;
      break;
    case Origin::namedInIdentityList:
      look.explanation =
          "An administrator's identity list names this program and its maker, but no package source vouches for "
          "this build.";
      break;
    case Origin::unlistedPackage:
      look.explanation = "Installed from a package file that no apt source lists, so nothing says where it came from.";
      break;
    case Origin::userChangeable:
      look.explanation =
          "Nobody vouches for this binary and your account can change it. Common for tools installed with pip, "
          "cargo or a script, but treat its traffic with care.";
      break;
    case Origin::unsignedRepository:
      look.explanation =
          "apt takes this repository on trust without checking a signature, so nothing proves who published "
          "the package.";
      break;
    case Origin::unsignedProgram:
      look.explanation =
          "No package, store or identity list vouches for this binary, so nothing proves who made it "
          "or that it is unchanged.";
      break;
  }
  return look;
}

std::vector<AppDossierRow> appDossierRows(const AppDossier& d, bool geek) {
  std::vector<AppDossierRow> rows;
  const auto add = [&](const char* label, std::string value, bool mono = false, bool copy = false) {
    if (!value.empty()) rows.push_back({label, std::move(value), mono, copy});
  };
  const auto text = [](const std::optional<std::string>& value) { return value.value_or(""); };
  add("Version", text(d.versionText()));
  add("Developer", text(d.developer));
  add("Team ID", text(d.teamID), true, geek);
  add("Copyright", text(d.copyright));
  add("Category", text(d.category));
  add("Downloaded from", d.downloadedFrom.empty() ? "" : d.downloadedFrom.front(), true, true);
  if (!geek) return rows;
  add("Package", text(d.package), false, true);
  add("Entry ID", text(d.desktopEntryID), true, true);
  if (d.signingID && d.signingID != d.desktopEntryID) add("Signing ID", *d.signingID, true, true);
  add("Installed", d.installedAt ? dossierDate(*d.installedAt) : "");
  add("Source", text(d.source));
  add("Hardening", hardening(d));
  if (!d.entitlements.empty()) {
    add("Privileges", std::to_string(d.entitlements.size()) + ": " + joined(d.entitlements, ", "));
  }
  add("Architectures", joined(d.architectures, ", "));
  add("SHA-256", text(d.sha256), true, true);
  add("Executable size", d.executableSize ? dossierByteCount(*d.executableSize) : "");
  add("Modified", d.modified ? dossierDate(*d.modified) : "");
  add("Executable", d.executablePath + (d.replacedSinceStart ? " (replaced since it started)" : ""), true, true);
  return rows;
}

std::string dossierByteCount(std::int64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes);
  int unit = -1;
  while (value >= 999.95 && unit < 4) {
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  formatWithDecimalPoint(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string dossierDate(double secondsSince1970) {
  const std::time_t when = static_cast<std::time_t>(std::floor(secondsSince1970));
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) return {};
  char text[64];
  if (std::strftime(text, sizeof text, "%-d %b %Y, %H:%M", &local) == 0) return {};
  return text;
}

}  // namespace corvane
