#pragma once
// What an executable's own headers say about it: the processor it is built for and how it was
// hardened when it was linked. Only headers and the symbol-name tables are read, never the whole
// file, and every offset the file gives is checked against its size first.

#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct ElfFacts {
  // The file starts with the ELF magic and a header this reader understands.
  bool elf = false;
  // "x86_64", "i386", "arm64", "arm", "riscv64", "ppc64le", "s390x"; empty for other machines.
  std::vector<std::string> architectures;
  // Position-independent: loaded at a random address each run.
  bool pie = false;
  // Relocations read-only after loading and every symbol bound at start.
  bool fullRelro = false;
  // Built with the compiler's stack canaries (it calls __stack_chk_fail).
  bool stackProtector = false;
  // For a script: the program its "#!" line names (what actually runs).
  std::optional<std::string> scriptInterpreter;
  // For a dynamically linked program: the loader its PT_INTERP names ("/lib64/ld-linux-x86-64.so.2"),
  // which the kernel starts with it.
  std::optional<std::string> elfInterpreter;
  // A shared object's own name (DT_SONAME): "ld-linux-x86-64.so.2" for the loader.
  std::optional<std::string> soname;

  bool operator==(const ElfFacts&) const = default;
};

// Reads an open file with pread (its position is left alone). Never fails: a file it cannot read
// or understand gives facts with `elf` false.
ElfFacts readElfFacts(int fd);

}  // namespace corvane
