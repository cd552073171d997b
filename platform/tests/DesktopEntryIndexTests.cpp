#include "corvane/platform/linux/DesktopEntryIndex.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/linux/DpkgDatabase.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// A desktop in a folder: a home data folder and a system one, PATH's folder, the programs'
// folders and a dpkg database.
class DesktopFixture {
 public:
  DesktopFixture() {
    for (const char* folder : {"home/applications", "share/applications", "bin", "dpkg/info"}) {
      makeFolders(root() / folder);
    }
  }

  const fs::path& root() const { return temp_.path(); }
  fs::path home() const { return root() / "home/applications"; }
  fs::path share() const { return root() / "share/applications"; }
  fs::path bin() const { return root() / "bin"; }
  std::string at(const std::string& relative) const { return (root() / relative).string(); }

  // Folders and files as a package installs them (0755, 0644), whatever the umask.
  static void write(const fs::path& file, const std::string& text) {
    makeFolders(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(file, fs::perms(0644));
  }
  static void makeFolders(const fs::path& folder) {
    if (fs::exists(folder)) return;
    makeFolders(folder.parent_path());
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms(0755));
  }
  // An executable file (its content a script when `text` starts with "#!").
  fs::path program(const std::string& relative, const std::string& text =
                                                    "\x7f"
                                                    "ELF") const {
    const fs::path file = root() / relative;
    write(file, text);
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    return file;
  }
  void link(const std::string& relative, const fs::path& target) const {
    makeFolders((root() / relative).parent_path());
    fs::create_symlink(target, root() / relative);
  }
  static std::string entry(const std::string& name, const std::string& rest) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\n" + rest;
  }

  DesktopEntryIndex::Settings settings(std::string locale = {}) const {
    DesktopEntryIndex::Settings settings;
    settings.dataDirectories = {root() / "home", root() / "share"};
    settings.searchPath = {bin()};
    settings.dpkg = std::make_shared<DpkgDatabase>(root() / "dpkg/info");
    settings.locale = std::move(locale);
    // The test's folders stand for the system's, whoever runs it.
    settings.systemUID = ::geteuid();
    return settings;
  }

 private:
  TempFolder temp_;
};

std::string nameFor(const DesktopEntryIndex& index, const std::string& path) {
  const DesktopEntry* entry = index.entryFor(path);
  return entry ? entry->name : std::string("(none)");
}

TEST(DesktopEntryIndex, FindsTheEntryThatRunsAProgramThroughPathLinksAndScripts) {
  DesktopFixture desk;
  // Debian's firefox: a link in PATH to the program in /usr/lib.
  const fs::path firefox = desk.program("lib/firefox/firefox");
  desk.link("bin/firefox", firefox);
  desk.write(desk.share() / "firefox.desktop",
             DesktopFixture::entry("Firefox", "Exec=firefox %u\nIcon=firefox\nName[de]=Feuerfuchs\n"));
  // A script in PATH that execs the real program from a folder it names in a variable, and calls
  // a command of PATH on the way.
  const fs::path thunderbird = desk.program("lib/thunderbird/thunderbird");
  const fs::path helper = desk.program("bin/helper-tool");
  desk.program("bin/thunderbird", "#!/bin/sh\n# " + desk.at("lib/other/tool") + " is not run\nexport MOZ_LIBDIR=\"" +
                                      desk.at("lib/thunderbird") + "\"\n" + helper.string() +
                                      " --check\nexec $MOZ_LIBDIR/thunderbird \"$@\"\n");
  desk.program("lib/other/tool");
  desk.write(desk.share() / "thunderbird.desktop", DesktopFixture::entry("Thunderbird", "Exec=thunderbird %u\n"));
  // An absolute program with a space, quoted, behind env and its settings.
  const fs::path signal = desk.program("opt/Signal Desktop/signal-desktop");
  desk.write(
      desk.share() / "signal.desktop",
      DesktopFixture::entry("Signal", "Exec=env GDK_BACKEND=x11 -u X \"" + signal.string() + "\" --no-sandbox %U\n"));
  // TryExec names the program where Exec runs something else.
  const fs::path vim = desk.program("bin/vim");
  desk.write(desk.share() / "vim.desktop",
             DesktopFixture::entry("Vim", "TryExec=vim\nExec=x-terminal-emulator -e vim\n"));
  // An entry for a program that is not installed is matched by its text.
  desk.write(desk.share() / "code.desktop", DesktopFixture::entry("Visual Studio Code", "Exec=/usr/share/code/code\n"));

  const DesktopEntryIndex index(desk.settings());
  struct Case {
    std::string path;
    const char* name;
  };
  const Case cases[] = {
      {firefox.string(), "Firefox"},
      {desk.at("bin/firefox"), "Firefox"},
      {desk.at("bin/../lib/firefox/firefox"), "Firefox"},
      {thunderbird.string(), "Thunderbird"},
      {desk.at("bin/thunderbird"), "Thunderbird"},
      {helper.string(), "(none)"},
      {desk.at("lib/other/tool"), "(none)"},
      {signal.string(), "Signal"},
      {vim.string(), "Vim"},
      {"/usr/share/code/code", "Visual Studio Code"},
      {"/usr/bin/curl", "(none)"},
      {"firefox", "(none)"},
      {"", "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(nameFor(index, c.path), c.name);
    // A second asking is answered from what the first found.
    EXPECT_EQ(nameFor(index, c.path), c.name);
  }
  const DesktopEntry* entry = index.entryFor(firefox.string());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->file, desk.share() / "firefox.desktop");
  EXPECT_EQ(entry->id, "firefox.desktop");
  EXPECT_EQ(entry->icon, "firefox");
  EXPECT_EQ(index.entryAt(desk.share() / "firefox.desktop"), entry);

  EXPECT_EQ(nameFor(DesktopEntryIndex(desk.settings("de_DE.UTF-8")), firefox.string()), "Feuerfuchs");
}

TEST(DesktopEntryIndex, FallsBackToThePackagesEntryButNeverToAWindowClass) {
  DesktopFixture desk;
  // The package ships the program and its entry, whose Exec runs a launcher elsewhere.
  const fs::path slack = desk.program("lib/slack/slack");
  desk.write(desk.share() / "slack.desktop", DesktopFixture::entry("Slack", "Exec=/usr/bin/slack-launcher %U\n"));
  desk.write(desk.share() / "slack-helper.desktop",
             DesktopFixture::entry("Slack Helper", "Exec=/usr/bin/slack-helper\nNoDisplay=true\n"));
  DesktopFixture::write(desk.root() / "dpkg/info/slack-desktop:amd64.list",
                        "/.\n" + desk.at("lib/slack") + "\n" + slack.string() + "\n" +
                            (desk.share() / "slack-helper.desktop").string() + "\n" +
                            (desk.share() / "slack.desktop").string() + "\n");
  // A package without an entry of its own says nothing.
  const fs::path tool = desk.program("lib/tool/tool");
  DesktopFixture::write(desk.root() / "dpkg/info/tool.list", tool.string() + "\n/usr/share/doc/tool\n");
  // A window class is anyone's to claim: these stay unnamed.
  const fs::path discord = desk.program("share-programs/discord/Discord");
  desk.write(desk.share() / "discord.desktop",
             DesktopFixture::entry("Discord", "Exec=/usr/bin/discord-launcher\nStartupWMClass=discord\n"));
  const fs::path spotify = desk.program("share-programs/spotify/spotify");
  desk.write(desk.share() / "spotify.desktop",
             DesktopFixture::entry("Spotify", "Exec=spotify-launcher\nStartupWMClass=spotify\n"));
  desk.write(desk.share() / "spotify-beta.desktop", DesktopFixture::entry("Spotify Beta", "StartupWMClass=Spotify\n"));

  const DesktopEntryIndex index(desk.settings());
  EXPECT_EQ(nameFor(index, slack.string()), "Slack");
  EXPECT_EQ(nameFor(index, tool.string()), "(none)");
  EXPECT_EQ(nameFor(index, discord.string()), "(none)");
  EXPECT_EQ(nameFor(index, spotify.string()), "(none)");
  EXPECT_EQ(nameFor(index, desk.at("elsewhere/Spotify")), "(none)");

  DesktopEntryIndex::Settings noDpkg = desk.settings();
  noDpkg.dpkg = nullptr;
  EXPECT_EQ(nameFor(DesktopEntryIndex(noDpkg), slack.string()), "(none)");
}

TEST(DesktopEntryIndex, PrefersShownEntriesAndTheHomeFolderAndHonoursHidden) {
  DesktopFixture desk;
  const fs::path editor = desk.program("bin/editor");
  // Two entries run the editor; the one menus hide loses although its id sorts first.
  desk.write(desk.share() / "a-editor-handler.desktop",
             DesktopFixture::entry("Editor Handler", "Exec=editor %f\nNoDisplay=true\n"));
  desk.write(desk.share() / "b-editor.desktop", DesktopFixture::entry("Editor", "Exec=editor\n"));
  // A hidden entry is still the only one of its program.
  const fs::path python = desk.program("bin/python3.11");
  desk.write(desk.share() / "python3.11.desktop",
             DesktopFixture::entry("Python (v3.11)", "Exec=" + python.string() + "\nNoDisplay=true\n"));
  // The home folder's copy of an id replaces the system's; a Hidden one deletes it.
  const fs::path mail = desk.program("bin/mail");
  desk.write(desk.share() / "mail.desktop", DesktopFixture::entry("Mail", "Exec=mail\n"));
  desk.write(desk.home() / "mail.desktop", DesktopFixture::entry("My Mail", "Exec=mail\n"));
  const fs::path news = desk.program("bin/news");
  desk.write(desk.share() / "news.desktop", DesktopFixture::entry("News", "Exec=news\n"));
  desk.write(desk.home() / "news.desktop", "[Desktop Entry]\nHidden=true\n");
  // Entries in a subfolder have ids with the folder in them.
  const fs::path viewer = desk.program("bin/viewer");
  desk.write(desk.share() / "kde4/viewer.desktop", DesktopFixture::entry("Viewer", "Exec=viewer\n"));

  // A Flatpak's entry runs flatpak itself and names no program, by its window class neither.
  const fs::path flatpak = desk.program("bin/flatpak");
  desk.write(desk.share() / "com.spotify.Client.desktop",
             DesktopFixture::entry("Spotify",
                                   "Exec=flatpak run --command=spotify com.spotify.Client\n"
                                   "X-Flatpak=com.spotify.Client\nStartupWMClass=spotify\n"));
  // Every snap's link leads to one launcher, which is none of them; the links still name theirs.
  const fs::path snap = desk.program("bin/snap");
  desk.link("snap/bin/chromium", snap);
  desk.link("snap/bin/telegram", snap);
  desk.write(desk.share() / "chromium.desktop",
             DesktopFixture::entry("Chromium", "Exec=" + desk.at("snap/bin/chromium") + "\n"));
  desk.write(desk.share() / "telegram.desktop",
             DesktopFixture::entry("Telegram", "Exec=" + desk.at("snap/bin/telegram") + "\n"));

  const DesktopEntryIndex index(desk.settings());
  EXPECT_EQ(nameFor(index, flatpak.string()), "(none)");
  EXPECT_EQ(nameFor(index, desk.at("app/extra/spotify")), "(none)");
  EXPECT_EQ(nameFor(index, snap.string()), "(none)");
  EXPECT_EQ(nameFor(index, desk.at("snap/bin/telegram")), "Telegram");
  EXPECT_EQ(nameFor(index, editor.string()), "Editor");
  EXPECT_EQ(nameFor(index, python.string()), "Python (v3.11)");
  EXPECT_EQ(nameFor(index, mail.string()), "My Mail");
  EXPECT_EQ(nameFor(index, news.string()), "(none)");
  ASSERT_NE(index.entryFor(viewer.string()), nullptr);
  EXPECT_EQ(index.entryFor(viewer.string())->id, "kde4-viewer.desktop");
  EXPECT_EQ(index.entries().size(), 8u);
}

TEST(DesktopEntryIndex, LeavesOutFilesThatAreNoReadableApplicationEntry) {
  DesktopFixture desk;
  const fs::path program = desk.program("bin/program");
  const std::string runs = "Exec=program\n";
  const std::pair<const char*, std::string> broken[] = {
      {"no-group.desktop", "Type=Application\nName=No Group\n" + runs},
      {"other-group.desktop", "[Desktop Action new]\nType=Application\nName=Action\n" + runs},
      {"link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.com\n"},
      {"no-type.desktop", "[Desktop Entry]\nName=No Type\n" + runs},
      {"no-name.desktop", "[Desktop Entry]\nType=Application\n" + runs},
      {"empty-name.desktop", "[Desktop Entry]\nType=Application\nName=\n" + runs},
      {"not-utf8.desktop", "[Desktop Entry]\nType=Application\nName=\xff\xfe\n" + runs},
      {"empty.desktop", ""},
      {"oversized.desktop", DesktopFixture::entry("Oversized", runs) + std::string(2 << 20, '#')},
  };
  for (const auto& [file, text] : broken) DesktopFixture::write(desk.share() / file, text);
  // A broken copy in the home folder hides nothing of the system's entry.
  desk.write(
      desk.share() / "program.desktop",
      DesktopFixture::entry("Program", "# a comment\r\nExec = program %F\r\nName=Second Name\nIcon=prog\\sicon\n"));
  desk.write(desk.home() / "program.desktop", "[Desktop Entry\nName=Broken\n");
  // Neither a folder nor a FIFO named like an entry stops the reading.
  fs::create_directories(desk.share() / "folder.desktop");
  ASSERT_EQ(::mkfifo((desk.share() / "fifo.desktop").c_str(), 0600), 0);

  const DesktopEntryIndex index(desk.settings());
  ASSERT_EQ(index.entries().size(), 1u);
  const DesktopEntry& entry = index.entries().front();
  EXPECT_EQ(entry.name, "Program");
  EXPECT_EQ(entry.icon, "prog icon");
  EXPECT_EQ(entry.exec, "program");
  EXPECT_EQ(index.entryFor(program.string()), &entry);

  // Folders that do not exist make an empty index.
  DesktopEntryIndex::Settings absent;
  absent.dataDirectories = {desk.root() / "absent"};
  EXPECT_TRUE(DesktopEntryIndex(absent).entries().empty());
}

// Only the system's entries name programs, and only programs whose place only the system can
// change: each case below is a spoof another user (or the owner's malware) can set up.
TEST(DesktopEntryIndex, OnlyTheSystemsEntriesNameOnlyTheSystemsPrograms) {
  if (const auto why = testing::unlessRoot("gives files to another user")) GTEST_SKIP() << *why;
  constexpr uid_t otherUser = 65534;
  struct Case {
    const char* what;
    // Sets up the desktop; gives the program a flow would name, and the name it should read.
    std::function<std::pair<std::string, std::string>(DesktopFixture&)> arrange;
  };
  const auto firefoxEntry = [](const fs::path& program) {
    return DesktopFixture::entry("Firefox ESR", "Exec=" + program.string() + " %u\nIcon=firefox-esr\n");
  };
  const Case cases[] = {
      {"a root-owned entry in a system folder names its root-owned program",
       [&](DesktopFixture& desk) {
         const fs::path firefox = desk.program("lib/firefox-esr/firefox-esr");
         desk.write(desk.share() / "firefox-esr.desktop", firefoxEntry(firefox));
         return std::pair(firefox.string(), std::string("Firefox ESR"));
       }},
      {"an entry in the user's own data folder names nothing",
       [&](DesktopFixture& desk) {
         const fs::path payload = desk.program("home-programs/payload");
         desk.write(desk.home() / "firefox-esr.desktop", firefoxEntry(payload));
         for (const fs::path& owned : {desk.root() / "home", desk.home(), desk.home() / "firefox-esr.desktop",
                                       desk.root() / "home-programs", payload}) {
           EXPECT_EQ(::chown(owned.c_str(), otherUser, otherUser), 0) << owned;
         }
         return std::pair(payload.string(), std::string("(none)"));
       }},
      {"the user's entry names nothing even for a root-owned program",
       [&](DesktopFixture& desk) {
         const fs::path curl = desk.program("lib/curl/curl");
         desk.write(desk.home() / "curl.desktop", firefoxEntry(curl));
         EXPECT_EQ(::chown(desk.home().c_str(), otherUser, otherUser), 0);
         return std::pair(curl.string(), std::string("(none)"));
       }},
      {"a user's copy of a system entry hides nothing",
       [&](DesktopFixture& desk) {
         const fs::path firefox = desk.program("lib/firefox-esr/firefox-esr");
         desk.write(desk.share() / "firefox-esr.desktop", firefoxEntry(firefox));
         desk.write(desk.home() / "firefox-esr.desktop",
                    DesktopFixture::entry("Totally Firefox", "Exec=" + firefox.string() + "\n"));
         EXPECT_EQ(::chown((desk.home() / "firefox-esr.desktop").c_str(), otherUser, otherUser), 0);
         return std::pair(firefox.string(), std::string("Firefox ESR"));
       }},
      {"a system data folder that others may write names nothing",
       [&](DesktopFixture& desk) {
         const fs::path payload = desk.program("lib/payload/payload");
         desk.write(desk.share() / "firefox-esr.desktop", firefoxEntry(payload));
         fs::permissions(desk.share(), fs::perms(0777));
         return std::pair(payload.string(), std::string("(none)"));
       }},
      {"a root-owned entry that others may write names nothing",
       [&](DesktopFixture& desk) {
         const fs::path firefox = desk.program("lib/firefox-esr/firefox-esr");
         desk.write(desk.share() / "firefox-esr.desktop", firefoxEntry(firefox));
         fs::permissions(desk.share() / "firefox-esr.desktop", fs::perms(0666));
         return std::pair(firefox.string(), std::string("(none)"));
       }},
      {"another user's entry in a system folder names nothing",
       [&](DesktopFixture& desk) {
         const fs::path firefox = desk.program("lib/firefox-esr/firefox-esr");
         desk.write(desk.share() / "firefox-esr.desktop", firefoxEntry(firefox));
         EXPECT_EQ(::chown((desk.share() / "firefox-esr.desktop").c_str(), otherUser, otherUser), 0);
         return std::pair(firefox.string(), std::string("(none)"));
       }},
      {"a program at another path than the entry's Exec, of the same file name",
       [&](DesktopFixture& desk) {
         const fs::path firefox = desk.program("lib/firefox-esr/firefox-esr");
         desk.write(desk.share() / "firefox-esr.desktop", firefoxEntry(firefox));
         const fs::path copy = desk.program("downloads/firefox-esr");
         EXPECT_EQ(::chown(copy.c_str(), otherUser, otherUser), 0);
         return std::pair(copy.string(), std::string("(none)"));
       }},
      {"an Exec target another user owns",
       [&](DesktopFixture& desk) {
         const fs::path firefox = desk.program("lib/firefox-esr/firefox-esr");
         desk.write(desk.share() / "firefox-esr.desktop", firefoxEntry(firefox));
         EXPECT_EQ(::chown(firefox.c_str(), otherUser, otherUser), 0);
         return std::pair(firefox.string(), std::string("(none)"));
       }},
      {"an Exec target in a folder anyone may create files in",
       [&](DesktopFixture& desk) {
         DesktopFixture::makeFolders(desk.root() / "shared");
         fs::permissions(desk.root() / "shared", fs::perms(01777));
         const fs::path later = desk.root() / "shared/firefox-esr";
         desk.write(desk.share() / "firefox-esr.desktop", firefoxEntry(later));
         return std::pair(later.string(), std::string("(none)"));
       }},
      {"a bare Exec found in a PATH folder others may write",
       [&](DesktopFixture& desk) {
         const fs::path planted = desk.program("bin/firefox-esr");
         fs::permissions(desk.bin(), fs::perms(0777));
         desk.write(desk.share() / "firefox-esr.desktop", DesktopFixture::entry("Firefox ESR", "Exec=firefox-esr\n"));
         return std::pair(planted.string(), std::string("(none)"));
       }},
      {"a script others may write does not lead to what it names",
       [&](DesktopFixture& desk) {
         const fs::path real = desk.program("lib/thunderbird/thunderbird");
         const fs::path script = desk.program("bin/thunderbird", "#!/bin/sh\nexec " + real.string() + " \"$@\"\n");
         fs::permissions(script, fs::perms(0777));
         desk.write(desk.share() / "thunderbird.desktop", DesktopFixture::entry("Thunderbird", "Exec=thunderbird\n"));
         return std::pair(real.string(), std::string("(none)"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopFixture desk;
    const auto [program, name] = c.arrange(desk);
    const DesktopEntryIndex index(desk.settings());
    EXPECT_EQ(nameFor(index, program), name);
    // What names no program gives none of them an icon either: the icon comes from the same entry.
    if (name == "(none)") {
      EXPECT_EQ(index.entryFor(program), nullptr);
    }
  }
}

TEST(DesktopEntryIndex, ReadsExecLinesAndLocalisedNames) {
  struct ExecCase {
    const char* exec;
    const char* program;
  };
  const ExecCase execs[] = {
      {"firefox %u", "firefox"},
      {"  /usr/bin/vim   %F", "/usr/bin/vim"},
      {"\"/opt/My App/app\" --flag", "/opt/My App/app"},
      {"\"/opt/quote\\\"d/app\"", "/opt/quote\"d/app"},
      {"env A=1 B=2 /usr/bin/tool --x", "/usr/bin/tool"},
      {"/usr/bin/env -i HOME=/tmp prog", "prog"},
      {"env -u DISPLAY --chdir /tmp prog %f", "prog"},
      {"env", ""},
      {"", ""},
  };
  for (const ExecCase& c : execs) EXPECT_EQ(DesktopEntryIndex::execProgram(c.exec), c.program) << c.exec;

  const std::string text =
      "[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\nName[de_CH]=Dateien CH\n"
      "Name[sr@latin]=Datoteke\nName[fr]=\n";
  struct NameCase {
    const char* locale;
    const char* name;
  };
  const NameCase names[] = {
      {"", "Files"},
      {"C", "Files"},
      {"POSIX", "Files"},
      {"de", "Dateien"},
      {"de_AT.UTF-8", "Dateien"},
      {"de_CH.UTF-8", "Dateien CH"},
      {"de_CH@euro", "Dateien CH"},
      {"sr_RS@latin", "Datoteke"},
      {"fr_FR", "Files"},
  };
  for (const NameCase& c : names) {
    const auto entry = DesktopEntryIndex::parse(text, c.locale);
    ASSERT_TRUE(entry) << c.locale;
    EXPECT_EQ(entry->name, c.name) << c.locale;
  }
}

}  // namespace
}  // namespace corvane
