#include "corvane/app/apps/AppDossierScreens.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQuickItem>
#include <memory>

#include "corvane/app/apps/AppDossierViewModel.hpp"
#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {
namespace {

constexpr double aMonthAgo = 1795000000;

AppDossier firefox() {
  AppDossier d;
  d.desktopEntryPath = "/usr/share/applications/firefox-esr.desktop";
  d.executablePath = "/usr/lib/firefox-esr/firefox-esr";
  d.name = "Firefox ESR";
  d.desktopEntryID = "firefox-esr";
  d.version = "115.12.0esr";
  d.build = "1~deb12u1";
  d.category = "Network";
  d.summary = "Browse the World Wide Web";
  d.origin = AppDossier::Origin::distribution;
  d.signingID = "deb.firefox-esr.firefox-esr";
  d.developer = "Maintainers of Mozilla-related packages";
  d.copyright = "Copyright 1998-2024, Mozilla Foundation";
  d.package = "firefox-esr 115.12.0esr-1~deb12u1 (amd64)";
  d.source = "Debian, bookworm-security/main, deb.debian.org";
  d.installedAt = aMonthAgo;
  d.elf = d.pie = d.fullRelro = d.stackProtector = true;
  d.sandbox = "AppArmor profile firefox";
  d.sha256 = "9b1f5c0e4a7d3e2f6b8c1a0d9e7f5c3b2a1908f7e6d5c4b3a29180f7e6d5c4b3";
  d.executableSize = 712048;
  d.architectures = {"x86_64"};
  d.modified = aMonthAgo - 86400 * 3;
  return d;
}

AppDossier spotify() {
  AppDossier d;
  d.desktopEntryPath = "/var/lib/snapd/desktop/applications/spotify_spotify.desktop";
  d.executablePath = "/snap/spotify/75/usr/share/spotify/spotify";
  d.name = "Spotify";
  d.desktopEntryID = "spotify";
  d.category = "Audio & Video";
  d.summary = "Music for everyone";
  d.origin = AppDossier::Origin::storeProgram;
  d.originDetail = "Snap";
  d.elf = d.pie = d.stackProtector = true;
  d.sandbox = "Snap confinement";
  d.sha256 = "41c07e2b99d08f3a6e5d4c3b2a190817f6e5d4c3b2a19081f7e6d5c4b3a29180";
  d.executableSize = 31457280;
  d.architectures = {"x86_64"};
  d.modified = aMonthAgo + 86400 * 9;
  return d;
}

AppDossier syncTool() {
  AppDossier d;
  d.executablePath = "/home/sam/.local/bin/syncd";
  d.downloadedFrom = {"https://github.com/example/syncd/releases/download/v0.9.4/syncd-linux-amd64"};
  d.origin = AppDossier::Origin::userChangeable;
  d.elf = true;
  d.stackProtector = false;
  d.sha256 = "e3a1c9d7b5f30e2d4c6a8b0f1e3d5c7a9b1d3f5e7c9a0b2d4f6e8a0c2e4a6c8e";
  d.executableSize = 9437184;
  d.architectures = {"x86_64"};
  d.modified = aMonthAgo + 86400 * 20;
  return d;
}

AppDossier tamperedCurl() {
  AppDossier d;
  d.executablePath = "/usr/bin/curl";
  d.version = "7.88.1";
  d.build = "10+deb12u8";
  d.summary = "command line tool for transferring data with URL syntax";
  d.origin = AppDossier::Origin::invalid;
  d.originDetail = "the file differs from what the package curl installed";
  d.developer = "Debian Curl Maintainers";
  d.copyright = "Copyright 1996 - 2023, Daniel Stenberg, <daniel@haxx.se>.";
  d.package = "curl 7.88.1-10+deb12u8 (amd64)";
  d.installedAt = aMonthAgo;
  d.elf = d.pie = d.fullRelro = d.stackProtector = true;
  d.sha256 = "0d7c2f4e6a8b1c3d5e7f9a0b2c4d6e8f1a3b5c7d9e0f2a4b6c8d0e1f3a5b7c9d";
  d.executableSize = 268440;
  d.architectures = {"x86_64"};
  d.modified = aMonthAgo + 86400 * 25;
  return d;
}

AppDossier vendorRepository() {
  AppDossier d;
  d.desktopEntryPath = "/usr/share/applications/code.desktop";
  d.executablePath = "/usr/share/code/code";
  d.name = "Visual Studio Code";
  d.desktopEntryID = "code";
  d.version = "1.91.1";
  d.build = "1720564633";
  d.category = "Development";
  d.summary = "Code Editing. Redefined.";
  d.origin = AppDossier::Origin::signedRepository;
  d.originDetail = "code stable";
  d.signingID = "deb.code.code";
  d.developer = "Microsoft Corporation";
  d.package = "code 1.91.1-1720564633 (amd64)";
  d.source = "code stable, stable/main, packages.microsoft.com";
  d.installedAt = aMonthAgo;
  d.elf = d.pie = d.fullRelro = d.stackProtector = true;
  d.sha256 = "5f3a1b9c7d2e4f6a8b0c1d3e5f7a9b2c4d6e8f0a1b3c5d7e9f2a4b6c8d0e1f3a";
  d.executableSize = 168820736;
  d.architectures = {"x86_64"};
  d.modified = aMonthAgo;
  return d;
}

struct Held {
  std::unique_ptr<AppDossierViewModel> model;
};

void addScreen(ScreenRegistry& registry, const QString& name, bool dark, bool geek, int width, AppDossier dossier) {
  auto held = std::make_shared<Held>();
  registry.add(
      {name, AppearanceValues{.dark = dark, .reduceMotion = true},
       [held, dark, geek, width, dossier](ScreenStage& stage) -> QQuickWindow* {
         AppDossierViewModel::Ports ports;
         ports.read = [dossier](const std::string&, const std::vector<std::int32_t>&) { return dossier; };
         ports.reveal = [](const QString&) {};
         ports.copy = [](const QString&) {};
         held->model = std::make_unique<AppDossierViewModel>(QString::fromStdString(dossier.executablePath), geek,
                                                             std::move(ports));
         QDeadlineTimer deadline(10000);
         while (held->model->loading() && !deadline.hasExpired()) {
           QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
         }
         if (!stage.view.loadType(QStringLiteral("Corvane.Apps"), QStringLiteral("AppDossierView"),
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(held->model.get())}})) {
           return nullptr;
         }
         QQuickWindow* window = stage.view.window();
         // The pane the detail embeds the view in.
         window->setColor(brandColor(BrandColor::background, dark));
         QQuickItem* root = stage.view.rootItem();
         if (root == nullptr) return window;
         root->setWidth(width - 32);
         root->setX(16);
         root->setY(16);
         // Positioners lay their rows out when the window is drawn: show it, then fit it to the
         // height the rows take at this width.
         stage.view.show();
         for (int pass = 0; pass < 4; ++pass) {
           QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
           window->resize(width, static_cast<int>(root->implicitHeight()) + 32);
         }
         return window;
       },
       [held] {
         if (held->model) held->model.release()->deleteLater();
       }});
}

}  // namespace

void registerAppDossierScreens(ScreenRegistry& registry) {
  struct Program {
    const char* name;
    AppDossier (*dossier)();
  };
  const Program programs[] = {
      {"debian", firefox}, {"snap", spotify},         {"repository", vendorRepository},
      {"adhoc", syncTool}, {"invalid", tamperedCurl},
  };
  for (const bool dark : {false, true}) {
    const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
    for (const Program& program : programs) {
      for (const bool geek : {false, true}) {
        for (const bool wide : {false, true}) {
          addScreen(
              registry,
              QStringLiteral("dossier-%1-%2-%3-%4")
                  .arg(QString::fromLatin1(program.name), geek ? QStringLiteral("geek") : QStringLiteral("simple"),
                       wide ? QStringLiteral("wide") : QStringLiteral("narrow"), tone),
              dark, geek, wide ? 720 : 440, program.dossier());
        }
      }
    }
  }
}

}  // namespace corvane
