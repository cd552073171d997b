#pragma once
// Why a file or folder of the system's own could not be read, written or used.

#include <string>

namespace corvane {

struct FileError {
  enum class Kind {
    missing,     // the file or a folder on its way does not exist
    unreadable,  // it exists but cannot be read (permissions, not a regular file, I/O error)
    unwritable,  // it cannot be created, written or replaced
    unsafe,      // refused: a symbolic link, another owner, or a mode open to others
  };

  Kind kind;
  // A complete sentence naming the file, for the user and the log.
  std::string message;
  // The errno value behind it, 0 when there is none.
  int systemError = 0;

  bool operator==(const FileError&) const = default;
};

}  // namespace corvane
