#include "corvane/app/kit/DesktopLaunch.hpp"

#include <QDesktopServices>
#include <QStandardPaths>

#include <string>
#include <vector>

#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane {

bool startDesktopProgram(const QString& program, const QStringList& arguments) {
  const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
  if (path.isEmpty()) return false;
  std::vector<std::string> words;
  for (const QString& argument : arguments) words.push_back(argument.toStdString());
  return Subprocess::startDetached(path.toStdString(), words).has_value();
}

void DesktopUrlOpener::install() {
  for (const char* scheme : {"file", "http", "https", "mailto"}) {
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
  }
}

void DesktopUrlOpener::open(const QUrl& url) {
  // xdg-open takes a local file by its path and anything else by its encoded address.
  startDesktopProgram(QStringLiteral("xdg-open"),
                      {url.isLocalFile() ? url.toLocalFile() : QString::fromUtf8(url.toEncoded())});
}

}  // namespace corvane
