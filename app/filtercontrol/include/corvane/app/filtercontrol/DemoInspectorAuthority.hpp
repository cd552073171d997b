#pragma once
// Demo mode's Inspector root: a real self-signed certificate made once in memory (its key is
// dropped at once, so nothing could ever be signed with it), and a trust that behaves as a
// successful install would without touching this computer: the administrator's command is
// answered here, the "system store" is an anonymous in-memory file, and no user database is
// named. After Create and Trust the demo's certificate reads trusted; Remove Trust takes it out.
// The application's demo starts trusted, as after a finished set-up, so its decrypted sessions and
// the status bar tell one story.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/app/inspector/data/CATrustInstaller.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/PrivilegedCommand.hpp"
#include "corvane/shared/inspector/CAStatus.hpp"

namespace corvane {

class DemoInspectorAuthority final {
 public:
  static constexpr const char* commonName = "Corvane Inspector CA, demo";
  // What the demo's administrator command is called with; it answers nothing else.
  static constexpr const char* trustProgram = "demo-inspector-trust";

  // Makes the certificate, valid from an hour before `now` for a year. Should the key or the
  // signature fail, the status is ready without a certificate, which the store reports as a
  // certificate that could not be created. `trusted`: the root starts in the demo's store (no
  // install counted), as once the set-up's certificate step is done.
  enum class Trust : std::uint8_t { untrusted, trusted };
  explicit DemoInspectorAuthority(Date now, Trust trusted = Trust::untrusted);
  ~DemoInspectorAuthority();
  DemoInspectorAuthority(const DemoInspectorAuthority&) = delete;
  DemoInspectorAuthority& operator=(const DemoInspectorAuthority&) = delete;

  // "ready", with the certificate; what the demo feed answers "status" and "create" with.
  const CAStatus& status() const { return status_; }
  // The trust the demo's Inspector store uses in place of the installed one.
  const std::shared_ptr<const CATrustInstaller>& trust() const { return trust_; }

  // The demo's own record of its trust, for tests: installs and removals answered so far.
  int installs() const;
  int removals() const;

 private:
  class Command;

  CAStatus status_;
  std::shared_ptr<Command> command_;
  std::shared_ptr<const CATrustInstaller> trust_;
};

}  // namespace corvane
