#pragma once
// The model of AppDossierView, the "About this program" block of the program detail: given a
// program's path and the UI mode it reads the dossier on a worker thread and shows, once read, the
// verdict panel and the fact grid. A result is kept only while the model still shows the path it
// was read for; switching mode rebuilds the rows without reading again. Main thread only.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "corvane/app/apps/AppDossier.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

class DesktopEntryIndex;

class AppDossierViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
  Q_PROPERTY(bool geek READ geek WRITE setGeek NOTIFY geekChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY dossierChanged)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString loadingText READ loadingText CONSTANT)
  Q_PROPERTY(QString revealText READ revealText CONSTANT)
  Q_PROPERTY(QString copyText READ copyText CONSTANT)
  Q_PROPERTY(QString originLabel READ originLabel NOTIFY dossierChanged)
  Q_PROPERTY(QString originExplanation READ originExplanation NOTIFY dossierChanged)
  Q_PROPERTY(QString originSymbol READ originSymbol NOTIFY dossierChanged)
  // A kit Tone: Accent, Amber or Red.
  Q_PROPERTY(corvane::tones::Tone originTone READ originTone NOTIFY dossierChanged)
  Q_PROPERTY(QString summary READ summary NOTIFY dossierChanged)
  // Each row: {label, value, mono, copy, copyLabel}.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  // Empty in geek mode.
  Q_PROPERTY(QString note READ note NOTIFY rowsChanged)
  Q_PROPERTY(double wideWidth READ wideWidth CONSTANT)

 public:
  // What the model reaches outside itself; each may be left empty for this desktop's own.
  struct Ports {
    // Blocking; called on a worker thread. `pids`: the processes seen running the program, newest
    // first (AppDossierReader::read).
    std::function<AppDossier(const std::string& path, const std::vector<std::int32_t>& pids)> read;
    // Shows the file in the file manager.
    std::function<void(const QString& path)> reveal;
    // Puts the text on the clipboard.
    std::function<void(const QString& text)> copy;
    // The desktop's program entries this machine's reader names the program's entry from; none:
    // the dossier says nothing of an entry.
    std::shared_ptr<const DesktopEntryIndex> entries;
  };

  // This machine's records and desktop.
  AppDossierViewModel(const QString& path, bool geek, QObject* parent = nullptr);
  AppDossierViewModel(const QString& path, bool geek, Ports ports, QObject* parent = nullptr);
  // With the processes seen running the program, newest first (setProgram).
  AppDossierViewModel(const QString& path, std::vector<std::int32_t> pids, bool geek, Ports ports,
                      QObject* parent = nullptr);
  ~AppDossierViewModel() override;

  QString path() const { return path_; }
  // Shows another program: the rows empty and a read starts; a read still running for the
  // previous path is left to finish and its result dropped.
  void setPath(const QString& path);
  // The same with the processes seen running it, newest first, so the dossier can say whether the
  // file was replaced since the program started. For the path shown already, new processes are
  // kept for the next read and nothing is read again, unless no process was known before.
  void setProgram(const QString& path, std::vector<std::int32_t> pids);
  const std::vector<std::int32_t>& pids() const { return pids_; }
  bool geek() const { return geek_; }
  void setGeek(bool geek);

  bool loading() const { return !dossier_.has_value(); }
  QString title() const;
  QString loadingText() const;
  QString revealText() const;
  QString copyText() const { return QStringLiteral("Copy"); }
  QString originLabel() const;
  QString originExplanation() const;
  QString originSymbol() const;
  Tone originTone() const;
  QString summary() const;
  QVariantList rows() const { return rows_; }
  QString note() const;
  double wideWidth() const;
  const std::optional<AppDossier>& dossier() const { return dossier_; }

  Q_INVOKABLE bool isWide(double width) const { return width >= wideWidth(); }
  Q_INVOKABLE void reveal();
  Q_INVOKABLE void copyRow(int index);

 Q_SIGNALS:
  void pathChanged();
  void geekChanged();
  void dossierChanged();
  void rowsChanged();

 private:
  void load();
  void apply(std::uint64_t generation, AppDossier dossier);
  void rebuildRows();

  Ports ports_;
  QString path_;
  std::vector<std::int32_t> pids_;
  bool geek_ = false;
  std::uint64_t generation_ = 0;
  std::optional<AppDossier> dossier_;
  QVariantList rows_;
};

// The file manager over D-Bus (org.freedesktop.FileManager1.ShowItems), else xdg-open of the
// folder that holds the file.
void revealInFileManager(const QString& path);

}  // namespace corvane
