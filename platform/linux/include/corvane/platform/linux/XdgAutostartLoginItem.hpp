#pragma once
// The login item on a freedesktop desktop: the autostart entry "quillot.corvane.desktop" (or the
// traffic widget's "quillot.corvane.widget.desktop") in the owner's autostart folder ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart), which the desktop's session starts at login. Registering writes the entry (replacing one the
// owner had switched off); unregistering removes it. Only the owner's own folder is touched.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/LoginItemService.hpp"

namespace corvane {

class XdgAutostartLoginItem final : public LoginItemService {
 public:
  static constexpr const char* entryName = "quillot.corvane.desktop";

  // Which program's entry: its file name in the autostart folder, and its name and comment.
  struct Entry {
    std::string fileName;
    std::string name;
    std::string comment;
    static Entry application();
    static Entry trafficWidget();
  };

  // `executable` is the program the entry starts (the running program's file);
  // `autostartFolder` none: the owner's autostart folder, looked up at each use.
  explicit XdgAutostartLoginItem(std::filesystem::path executable,
                                 std::optional<std::filesystem::path> autostartFolder = std::nullopt,
                                 Entry entry = Entry::application());

  // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart; none without a home folder.
  static std::optional<std::filesystem::path> defaultFolder();
  // The entry that starts `executable`; an error for a path a desktop entry cannot hold
  // (relative, or with a line break or a control character).
  static std::expected<std::string, std::string> entryText(const std::filesystem::path& executable,
                                                           const Entry& entry = Entry::application());
  // The program an entry's text starts (its Exec key's first word, unquoted); none when absent.
  static std::optional<std::string> programOf(std::string_view text);
  // The raw status of an entry's text: requires approval when switched off (Hidden=true or
  // X-GNOME-Autostart-enabled=false), not found when its program is not an executable file,
  // else enabled.
  static int statusOf(std::string_view text);

  int status() const override;
  std::expected<void, std::string> registerItem() override;
  std::expected<void, std::string> unregisterItem() override;

 private:
  std::optional<std::filesystem::path> entryPath() const;

  std::filesystem::path executable_;
  std::optional<std::filesystem::path> folder_;
  Entry entry_;
};

}  // namespace corvane
