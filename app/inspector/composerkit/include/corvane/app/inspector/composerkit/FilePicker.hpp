#pragma once
// Choosing one file to send: a modal open dialog (Qt's, which goes through the desktop portal
// where one runs) that takes one existing file, never a folder. The views hold the interface, so
// their tests hand in a picker that answers without a dialog.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // The chosen file's absolute path, or none when the user cancels. `mimeTypes` empty: any file.
  virtual std::optional<std::string> pickFile(const std::vector<std::string>& mimeTypes) = 0;
  std::optional<std::string> pickAnyFile() { return pickFile({}); }
};
using FilePickerPtr = std::shared_ptr<FilePicker>;

// The application's: QFileDialog, modal over the active window.
FilePickerPtr dialogFilePicker();

}  // namespace corvane
