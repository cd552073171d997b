#pragma once
// The crash guard's conversations with the owner: an alert (style, title, text, buttons) and what
// the desktop does with a written report. Implemented by the windowing layer; tests record them.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

struct NoticeAlert {
  enum class Style { informational, warning, critical };

  Style style = Style::informational;
  std::string title;
  std::string message;
  // In their order; the answer is an index into them.
  std::vector<std::string> buttons;

  bool operator==(const NoticeAlert&) const = default;
};

class AlertPresenter {
 public:
  virtual ~AlertPresenter() = default;
  // Brings the application to the front and shows the alert; `done` gets the index of the button
  // that ended it, exactly once, on the main thread.
  virtual void present(NoticeAlert alert, std::function<void(std::size_t button)> done) = 0;
};

class DesktopActions {
 public:
  virtual ~DesktopActions() = default;
  // Opens the file with the desktop's default application for it.
  virtual void openFile(const std::filesystem::path& file) = 0;
  // Shows the file, selected, in a file manager window.
  virtual void revealFile(const std::filesystem::path& file) = 0;
  // Opens a new e-mail to `recipient` with `subject` and the file attached; false when the desktop
  // has no e-mail composer or it cannot take the file.
  virtual bool composeEmail(const std::string& recipient, const std::string& subject,
                            const std::filesystem::path& attachment) = 0;
  // The desktop's network settings.
  virtual void openNetworkSettings() = 0;
};

using AlertPresenterPtr = std::shared_ptr<AlertPresenter>;
using DesktopActionsPtr = std::shared_ptr<DesktopActions>;

}  // namespace corvane
