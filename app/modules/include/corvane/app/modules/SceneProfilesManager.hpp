#pragma once
// The owner of the user's scene profiles: loads the list at start (the four defaults stand in for
// a missing or unreadable file), applies a profile to the running system, tells which profile is
// in effect now (worked out again from the live settings and modules at every ask, so a change
// made elsewhere makes the set-up custom), and keeps the list, writing the file after every
// change. Main thread.
//
// Applying switches the profile's modules first and then sends the filter one whole settings
// record with all seven applied settings, so no flow is judged under a half-applied profile.

#include <QObject>
#include <QPointer>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/app/modules/ProfileOutline.hpp"
#include "corvane/app/modules/SceneProfile.hpp"

namespace corvane {

class SceneProfilesManager : public QObject {
  Q_OBJECT

 public:
  // In demo mode (`demo`) the list is kept in memory only: the user's file stays as it is.
  SceneProfilesManager(FilterSettingsState* rules, ModuleManager* modules, SceneProfilesStore store, bool demo = false,
                       QObject* parent = nullptr);

  const std::vector<SceneProfile>& profiles() const { return profiles_; }
  // Notifies only when the list differs; does not write the file.
  void setProfiles(std::vector<SceneProfile> profiles);

  const SceneProfile* profile(const Uuid& id) const;
  // The first profile whose outcome matches the live set-up; none: a custom set-up.
  std::optional<SceneProfile> activeProfile() const;
  ProfileOutline nowOutline() const;
  std::vector<std::string> changes(const SceneProfile& profile) const;
  std::set<ProfileColumn> differingColumns(const SceneProfile& profile) const;
  // The profile's modules that are not installed, by raw name.
  std::vector<ModuleID> missingModules(const SceneProfile& profile) const;

  void apply(const Uuid& id);
  // A blank name becomes "Profile N".
  SceneProfile saveCurrent(const std::string& name, const std::string& symbol);
  void overwrite(const Uuid& id);
  // A blank name changes nothing.
  void rename(const Uuid& id, const std::string& name);
  void setSymbol(const Uuid& id, const std::string& symbol);
  void remove(const Uuid& id);
  void restoreDefaults();

 Q_SIGNALS:
  void profilesChanged();
  // The live settings or modules changed: the profile in effect may be another now.
  void setUpChanged();

 private:
  void save();

  QPointer<FilterSettingsState> rules_;
  QPointer<ModuleManager> modules_;
  SceneProfilesStore store_;
  bool demo_;
  std::vector<SceneProfile> profiles_;
};

// Trims blanks and line breaks from both ends.
std::string trimmedName(const std::string& name);

}  // namespace corvane
