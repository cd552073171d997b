#include "corvane/platform/linux/ProcProcessVouching.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "Undumpable.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<const FileDescriptor> pidfdOf(pid_t pid) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return nullptr;
  return std::make_shared<const FileDescriptor>(fd);
}

const std::uint64_t disk = makedev(0xfe, 0x01);

// A recorded /proc folder of one process (under this test's own pid, whose pidfd stands for the
// live process), the facts of the files it names, and the socket the filter accepted from it.
struct RecordedProcess {
  fs::path folder;
  std::string status = "Name:\tcorvane\nUid:\t1000\t1000\t1000\t1000\nGid:\t1000\t1000\t1000\t1000\nTracerPid:\t0\n";
  std::vector<std::string> environment{"HOME=/home/ada", "PATH=/usr/bin", "LD_BIND_NOW=1", "QT_QPA_PLATFORM=xcb"};
  std::vector<std::string> maps{
      "55e700000000-55e700004000 r--p 00000000 fe:01 100                        /usr/bin/corvane",
      "55e700004000-55e700020000 r-xp 00004000 fe:01 100                        /usr/bin/corvane",
      "7f2de4600000-7f2de4791000 r-xp 00026000 fe:01 200                        /usr/lib/libc.so.6",
      "7f2de4800000-7f2de4810000 r-xp 00000000 fe:01 300                        /usr/lib/libQt6Core.so.6",
      "7ffd4a9f4000-7ffd4a9f6000 r-xp 00000000 00:00 0                          [vdso]",
  };
  // The kilobytes of a mapping's pages copied on write, by its range; none elsewhere.
  std::map<std::string, std::uint64_t> anonymousKB;
  std::string executable = "/usr/bin/corvane";
  std::map<std::string, std::string> descriptors{{"0", "/dev/null"}, {"1", "pipe:[41]"}, {"7", "socket:[777]"}};
  std::map<std::string, VouchedFileFacts> files{
      {"/usr/bin/corvane", {disk, 100, 0, S_IFREG | 0755}},
      {"/usr/lib/libc.so.6", {disk, 200, 0, S_IFREG | 0644}},
      {"/usr/lib/libQt6Core.so.6", {disk, 300, 0, S_IFREG | 0644}},
      {"/usr/bin/other", {disk, 101, 0, S_IFREG | 0755}},
  };
  // Root once the process made itself not dumpable.
  std::uint32_t statusOwner = 0;

  void write() const {
    fs::remove_all(folder);
    fs::create_directories(folder / "fd");
    std::ofstream(folder / "status") << status;
    std::string env;
    for (const std::string& entry : environment) env += entry + '\0';
    std::ofstream(folder / "environ", std::ios::binary) << env;
    std::ofstream out(folder / "maps");
    for (const std::string& line : maps) out << line << "\n";
    // smaps: each maps line, then the counts of its pages.
    std::ofstream counts(folder / "smaps");
    for (const std::string& line : maps) {
      const auto it = anonymousKB.find(line.substr(0, line.find(' ')));
      counts << line << "\nSize:                 64 kB\nRss:                  16 kB\nAnonymous:            "
             << (it == anonymousKB.end() ? 0 : it->second) << " kB\nVmFlags: rd ex mr mw me\n";
    }
    fs::create_symlink(executable, folder / "exe");
    for (const auto& [fd, target] : descriptors) fs::create_symlink(target, folder / "fd" / fd);
  }
};

class ProcProcessVouchingTest : public ::testing::Test {
 protected:
  ProcProcessVouchingTest() {
    process.folder = root.path() / std::to_string(::getpid());
    subject.pid = ::getpid();
    subject.pidfd = pidfdOf(::getpid());
    subject.executable = "/usr/bin/corvane";
    subject.executableDevice = disk;
    subject.executableInode = 100;
    subject.connectionInode = 555;
  }

  ProcProcessVouching vouching() const {
    ProcProcessVouching::Settings settings;
    settings.procRoot = root.path();
    settings.fileFacts = [this](const fs::path& path) -> std::optional<VouchedFileFacts> {
      if (path == process.folder / "status") return VouchedFileFacts{1, 1, process.statusOwner, S_IFREG | 0444};
      const auto it = process.files.find(path.string());
      if (it == process.files.end()) return std::nullopt;
      return it->second;
    };
    settings.peerSocketInode = [](std::uint64_t inode) -> std::optional<std::uint64_t> {
      if (inode == 555) return 777;
      return std::nullopt;
    };
    return ProcProcessVouching(settings);
  }

  std::expected<void, std::string> judge() {
    process.write();
    return vouching().vouch(subject);
  }

  testing::TempFolder root;
  RecordedProcess process;
  VouchingSubject subject;
};

TEST_F(ProcProcessVouchingTest, AProcessOfGuardedCodeThatHoldsItsConnectionIsVouchedFor) {
  const auto plain = judge();
  EXPECT_TRUE(plain) << plain.error();
  // Root's processes keep their /proc files root's whatever they set: nothing more to judge.
  process.status = "Uid:\t0\t0\t0\t0\nTracerPid:\t0\n";
  const auto root = judge();
  EXPECT_TRUE(root) << root.error();
}

TEST_F(ProcProcessVouchingTest, EachFaultOfTheProcessIsRefusedWithItsReason) {
  const std::string pid = std::to_string(::getpid());
  struct Case {
    std::string name;
    std::function<void(RecordedProcess&, VouchingSubject&)> change;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"a library of a user's",
       [](RecordedProcess& p, VouchingSubject&) { p.files["/usr/lib/libQt6Core.so.6"].owner = 1000; },
       "it runs code from /usr/lib/libQt6Core.so.6, a file of user 1000"},
      {"a library its group may write",
       [](RecordedProcess& p, VouchingSubject&) { p.files["/usr/lib/libc.so.6"].mode = S_IFREG | 0664; },
       "it runs code from /usr/lib/libc.so.6, a file its group or others may write to"},
      {"an executable others may write",
       [](RecordedProcess& p, VouchingSubject&) { p.files["/usr/bin/corvane"].mode = S_IFREG | 0757; },
       "its executable /usr/bin/corvane is a file its group or others may write to"},
      {"another inode at the library's path",
       [](RecordedProcess& p, VouchingSubject&) { p.files["/usr/lib/libc.so.6"].inode = 201; },
       "it runs code from another file than the one now at /usr/lib/libc.so.6"},
      {"another device at the library's path",
       [](RecordedProcess& p, VouchingSubject&) { p.files["/usr/lib/libc.so.6"].device = makedev(0xfe, 0x02); },
       "it runs code from another file than the one now at /usr/lib/libc.so.6"},
      {"a deleted library",
       [](RecordedProcess& p, VouchingSubject&) {
         p.maps.push_back("7f2de5000000-7f2de5010000 r-xp 00000000 fe:01 400   /home/ada/.cache/libx.so (deleted)");
       },
       "it runs code from a deleted file (/home/ada/.cache/libx.so (deleted))"},
      {"code in a memfd",
       [](RecordedProcess& p, VouchingSubject&) {
         p.maps.push_back("7f2de5000000-7f2de5010000 r-xp 00000000 00:01 2050   /memfd:stage (deleted)");
       },
       "it runs code from memory that is no file on disk (/memfd:stage (deleted))"},
      {"an unreadable memory map", [](RecordedProcess& p, VouchingSubject&) { p.maps = {"garbage"}; },
       "its memory map cannot be understood"},
      {"dumpable", [](RecordedProcess& p, VouchingSubject&) { p.statusOwner = 1000; },
       "it is dumpable, so any program of user 1000 may attach to it"},
      {"traced",
       [](RecordedProcess& p, VouchingSubject&) { p.status = "Uid:\t1000\t1000\t1000\t1000\nTracerPid:\t4242\n"; },
       "it is traced by pid 4242"},
      {"another executable since the connection",
       [](RecordedProcess& p, VouchingSubject&) { p.executable = "/usr/bin/other"; },
       "it runs /usr/bin/other now, not /usr/bin/corvane, which made the connection"},
      {"another file at the executable's path", [](RecordedProcess&, VouchingSubject& s) { s.executableInode = 99; },
       "it runs another file at /usr/bin/corvane than the one that made the connection"},
      {"a deleted executable",
       [](RecordedProcess& p, VouchingSubject&) { p.executable = "/usr/bin/corvane (deleted)"; },
       "it runs a deleted executable (/usr/bin/corvane (deleted))"},
      {"the connection held by another process",
       [](RecordedProcess& p, VouchingSubject&) { p.descriptors["7"] = "socket:[778]"; },
       "it does not hold the connection it made; another process does"},
      {"a connection whose other end is unknown", [](RecordedProcess&, VouchingSubject& s) { s.connectionInode = 556; },
       "the other end of its connection cannot be found"},
      {"no pidfd", [](RecordedProcess&, VouchingSubject& s) { s.pidfd = nullptr; },
       "this kernel gives no pidfd for it, so the process that connected cannot be told apart"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    process = RecordedProcess{};
    process.folder = root.path() / pid;
    subject.pidfd = pidfdOf(::getpid());
    subject.executableInode = 100;
    subject.connectionInode = 555;
    c.change(process, subject);
    const auto judged = judge();
    ASSERT_FALSE(judged);
    EXPECT_TRUE(judged.error().starts_with("Pid " + pid + " cannot be vouched for: ")) << judged.error();
    EXPECT_NE(judged.error().find(c.reason), std::string::npos) << judged.error();
    EXPECT_TRUE(judged.error().ends_with(".")) << judged.error();
  }
}

TEST_F(ProcProcessVouchingTest, EachLoaderOrPluginVariableOfTheStartingEnvironmentIsRefused) {
  const std::vector<std::string> injecting{
      "LD_PRELOAD",
      "LD_LIBRARY_PATH",
      "LD_AUDIT",
      "LD_ORIGIN_PATH",
      "LD_PROFILE",
      "LD_DEBUG_OUTPUT",
      "LD_DYNAMIC_WEAK",
      "LD_HWCAP_MASK",
      "LD_SOMETHING_NEW",
      "GLIBC_TUNABLES",
      "GCONV_PATH",
      "QT_PLUGIN_PATH",
      "QML_IMPORT_PATH",
      "QML2_IMPORT_PATH",
      "QT_QPA_PLATFORM_PLUGIN_PATH",
      "QML_DISK_CACHE_PATH",
      "QT_QUICK_CONTROLS_STYLE_PATH",
      "GIO_MODULE_DIR",
      "GIO_EXTRA_MODULES",
      "GTK_PATH",
      "GTK_MODULES",
      "GTK3_MODULES",
      "GTK_IM_MODULE_FILE",
      "GTK_EXE_PREFIX",
      "GDK_PIXBUF_MODULEDIR",
      "GDK_PIXBUF_MODULE_FILE",
      "GST_PLUGIN_PATH",
      "GST_PLUGIN_PATH_1_0",
      "GST_PLUGIN_SYSTEM_PATH_1_0",
      "GST_PLUGIN_SCANNER",
      "LIBGL_DRIVERS_PATH",
      "EGL_DRIVERS_PATH",
      "__EGL_VENDOR_LIBRARY_DIRS",
      "__EGL_VENDOR_LIBRARY_FILENAMES",
      "GBM_BACKENDS_PATH",
      "VK_ICD_FILENAMES",
      "VK_DRIVER_FILES",
      "VK_ADD_DRIVER_FILES",
      "VK_LAYER_PATH",
      "VK_ADD_LAYER_PATH",
      "LIBVA_DRIVERS_PATH",
      "VDPAU_DRIVER_PATH",
      "OPENSSL_CONF",
      "OPENSSL_MODULES",
      "OPENSSL_ENGINES",
  };
  for (const std::string& name : injecting) {
    SCOPED_TRACE(name);
    process.environment = {"HOME=/home/ada", name + "=/home/ada/.local/evil", "PATH=/usr/bin"};
    const auto judged = judge();
    ASSERT_FALSE(judged);
    EXPECT_NE(judged.error().find("its starting environment sets " + name + ", which has "), std::string::npos)
        << judged.error();
  }
  // Names that only look alike, and an empty value, are not the loader's.
  for (const std::string entry : {"OLD_PRELOAD=/x", "XLD_PRELOAD=/x", "QT_PLUGIN_PATHS=/x", "LD_BIND_NOW="}) {
    SCOPED_TRACE(entry);
    process.environment = {entry};
    const auto judged = judge();
    EXPECT_TRUE(judged) << judged.error();
  }
}

// Code that no file holds: executable memory of no file (a JIT's, or a library's code copied out
// of its file), and pages of an executable file mapping written since (copy-on-write). Refused
// for every peer: one with the client group ran from its first instruction as the file says, but a
// library it loads (by a variable only that library reads) runs with that group and may write code
// of its own.
TEST_F(ProcProcessVouchingTest, CodeThatNoFileHoldsIsRefusedWithAndWithoutTheClientGroup) {
  const std::string pid = std::to_string(::getpid());
  struct Case {
    std::string name;
    std::function<void(RecordedProcess&)> change;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"anonymous executable memory",
       [](RecordedProcess& p) { p.maps.push_back("7f2de4900000-7f2de4910000 rwxp 00000000 00:00 0 "); },
       "it runs code from memory that no file holds (7f2de4900000-7f2de4910000 rwxp"},
      {"a named anonymous mapping",
       [](RecordedProcess& p) { p.maps.push_back("7f2de4900000-7f2de4910000 r-xp 00000000 00:00 0   [anon:jit]"); },
       "it runs code from memory that no file holds (7f2de4900000-7f2de4910000 r-xp"},
      {"the heap made executable",
       [](RecordedProcess& p) { p.maps.push_back("55e701000000-55e701100000 rwxp 00000000 00:00 0   [heap]"); },
       "it runs code from memory that no file holds"},
      {"a library's code page written over", [](RecordedProcess& p) { p.anonymousKB["7f2de4800000-7f2de4810000"] = 4; },
       "code of a file it runs was written over in its memory (4 kB copied on write at 7f2de4800000-7f2de4810000 "
       "r-xp 00000000 fe:01 300"},
      {"the executable's code page written over",
       [](RecordedProcess& p) { p.anonymousKB["55e700004000-55e700020000"] = 8; },
       "code of a file it runs was written over in its memory (8 kB copied on write at 55e700004000-55e700020000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    process = RecordedProcess{};
    process.folder = root.path() / pid;
    c.change(process);
    subject.withClientGroup = false;
    const auto without = judge();
    ASSERT_FALSE(without);
    EXPECT_NE(without.error().find(c.reason), std::string::npos) << without.error();
    subject.withClientGroup = true;
    const auto with = judge();
    ASSERT_FALSE(with) << "a group holder is looked at as everyone is";
    EXPECT_NE(with.error().find(c.reason), std::string::npos) << with.error();
  }
  // Written pages of a mapping that is not code, and the kernel's own code, are no one's code.
  process = RecordedProcess{};
  process.folder = root.path() / pid;
  process.maps.push_back("55e700020000-55e700024000 rw-p 0001c000 fe:01 100                        /usr/bin/corvane");
  process.anonymousKB["55e700020000-55e700024000"] = 16;
  process.maps.push_back("ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0   [vsyscall]");
  for (const bool group : {false, true}) {
    subject.withClientGroup = group;
    const auto data = judge();
    EXPECT_TRUE(data) << data.error();
  }
}

// A peer with the client group started in a secure execution, where the loader (every LD_ name,
// GCONV_PATH) and OpenSSL (its secure_getenv names) ignore the environment: those say nothing
// against it. Every other library still reads its own variables there, and is still refused.
TEST_F(ProcProcessVouchingTest, WithTheClientGroupOnlyVariablesASecureExecutionIgnoresPass) {
  subject.withClientGroup = true;
  for (const std::string name : {"LD_PRELOAD", "LD_LIBRARY_PATH", "LD_AUDIT", "LD_SOMETHING_NEW", "GCONV_PATH",
                                 "OPENSSL_CONF", "OPENSSL_MODULES", "OPENSSL_ENGINES"}) {
    SCOPED_TRACE(name);
    process.environment = {"HOME=/home/ada", name + "=/home/ada/.local/evil"};
    const auto judged = judge();
    EXPECT_TRUE(judged) << judged.error();
    subject.withClientGroup = false;
    EXPECT_FALSE(judge()) << "without the group " << name << " is refused";
    subject.withClientGroup = true;
  }
  for (const std::string name : {"GLIBC_TUNABLES", "QT_PLUGIN_PATH", "QML_IMPORT_PATH", "GTK_PATH", "GIO_EXTRA_MODULES",
                                 "LIBGL_DRIVERS_PATH", "VK_LAYER_PATH", "GST_PLUGIN_PATH"}) {
    SCOPED_TRACE(name);
    process.environment = {"HOME=/home/ada", name + "=/home/ada/.local/evil"};
    const auto judged = judge();
    ASSERT_FALSE(judged);
    EXPECT_NE(judged.error().find("its starting environment sets " + name + ", which has "), std::string::npos)
        << judged.error();
  }
}

// Where map_files/ may be looked into, it is the mapped file itself: its owner and mode are judged,
// whatever lies at the path now.
TEST_F(ProcProcessVouchingTest, TheMappedFileItselfIsJudgedThroughMapFiles) {
  const std::string range = "7f2de4600000-7f2de4791000";
  process.files["/usr/lib/libc.so.6"].inode = 999;  // the path names another file by now
  process.files[(process.folder / "map_files" / range).string()] = VouchedFileFacts{disk, 200, 0, S_IFREG | 0644};
  const auto mapped = judge();
  EXPECT_TRUE(mapped) << mapped.error();
  process.files[(process.folder / "map_files" / range).string()].owner = 1000;
  const auto users = judge();
  ASSERT_FALSE(users);
  EXPECT_NE(users.error().find("it runs code from /usr/lib/libc.so.6, a file of user 1000"), std::string::npos)
      << users.error();
}

// A filter that a user's test runs as that user takes that user's dumpable processes, and only
// that user's.
TEST_F(ProcProcessVouchingTest, ATestFiltersOwnUserMayBeDumpable) {
  process.statusOwner = 1000;
  ProcProcessVouching::Settings settings = vouching().settings();
  settings.filterUserOfTests = 1000;
  process.write();
  const auto own = ProcProcessVouching(settings).vouch(subject);
  EXPECT_TRUE(own) << own.error();
  settings.filterUserOfTests = 1001;
  const auto other = ProcProcessVouching(settings).vouch(subject);
  ASSERT_FALSE(other);
  EXPECT_NE(other.error().find("it is dumpable"), std::string::npos) << other.error();
}

TEST_F(ProcProcessVouchingTest, AProcessThatEndedIsNotVouchedFor) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  subject.pid = child;
  subject.pidfd = pidfdOf(child);
  ASSERT_TRUE(subject.pidfd);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  process.folder = root.path() / std::to_string(child);
  const auto judged = judge();
  ASSERT_FALSE(judged);
  EXPECT_EQ(judged.error(), "Pid " + std::to_string(child) + " cannot be vouched for: it has ended.");
}

TEST_F(ProcProcessVouchingTest, AMissingRecordIsRefusedNotTrusted) {
  process.write();
  fs::remove(process.folder / "environ");
  const auto judged = vouching().vouch(subject);
  ASSERT_FALSE(judged);
  EXPECT_NE(judged.error().find("its starting environment cannot be read (No such file or directory)"),
            std::string::npos)
      << judged.error();
}

// The same checks through the machine's own /proc, of this very test process and its socket.
TEST(ProcProcessVouchingLiveTest, ThisTestProcessIsVouchedForAndAChildThatInheritedTheSocketIsNot) {
  testing::becomeUndumpable();
  ProcProcessVouching::Settings settings;
  settings.trustedOwners = {0, ::getuid()};
  if (::geteuid() != 0) settings.filterUserOfTests = ::geteuid();
  const ProcProcessVouching vouching(settings);
  const auto self = vouchForRunningProcess(vouching, ::getpid());
  ASSERT_TRUE(self) << self.error();

  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const FileDescriptor here(pair[0]);
  FileDescriptor there(pair[1]);
  struct ::stat hereInfo {};
  ASSERT_EQ(::fstat(here.get(), &hereInfo), 0);
  struct ::stat thereInfo {};
  ASSERT_EQ(::fstat(there.get(), &thereInfo), 0);
  EXPECT_EQ(unixSocketPeerInode(hereInfo.st_ino), std::optional<std::uint64_t>(thereInfo.st_ino));

  VouchingSubject subject;
  subject.pid = ::getpid();
  subject.pidfd = pidfdOf(::getpid());
  subject.executable = fs::read_symlink("/proc/self/exe");
  subject.connectionInode = hereInfo.st_ino;
  const auto holding = vouching.vouch(subject);
  EXPECT_TRUE(holding) << holding.error();

  // A child keeps the other end and this process lets go of it: the process that connected no
  // longer holds the connection.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    char byte = 0;
    ::close(go[1]);
    (void)!::read(go[0], &byte, 1);
    ::_exit(0);
  }
  ::close(go[0]);
  there.reset();
  const auto handedOver = vouching.vouch(subject);
  ASSERT_FALSE(handedOver);
  EXPECT_NE(handedOver.error().find("it does not hold the connection it made"), std::string::npos)
      << handedOver.error();
  ::close(go[1]);
  ::waitpid(child, nullptr, 0);
}

// A function of this test program's own text, whose page the children below write over.
[[gnu::noinline]] int codeToWriteOver(int value) { return value * 3 + 1; }

// A child of this test that changed the code it runs, in the ways code preloaded into a process or
// an injector with a descriptor of its memory would, or a library loaded into a group holder that
// wrote code into anonymous memory: refused with the client group and without, for what its smaps
// shows; the same child that changed nothing is vouched for (the control).
TEST(ProcProcessVouchingLiveTest, AChildThatWroteItsOwnCodeIsRefusedWithAndWithoutTheClientGroup) {
  testing::becomeUndumpable();
  ProcProcessVouching::Settings settings;
  settings.trustedOwners = {0, ::getuid()};
  if (::geteuid() != 0) settings.filterUserOfTests = ::geteuid();
  const ProcProcessVouching vouching(settings);
  struct Case {
    std::string name;
    // Run in the child after the fork: true when the change was made.
    bool (*change)();
    std::string reason;
  };
  const std::vector<Case> cases{
      {"nothing changed", [] { return true; }, ""},
      {"code copied to anonymous memory",
       [] {
         void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         if (page == MAP_FAILED) return false;
         std::memcpy(page, reinterpret_cast<const void*>(&codeToWriteOver), 64);
         return ::mprotect(page, 4096, PROT_READ | PROT_EXEC) == 0;
       },
       "it runs code from memory that no file holds"},
      {"its text written through /proc/self/mem",
       [] {
         const int mem = ::open("/proc/self/mem", O_RDWR | O_CLOEXEC);
         if (mem < 0) return false;
         const auto at = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(&codeToWriteOver));
         unsigned char byte = 0;
         const bool written = ::pread(mem, &byte, 1, at) == 1 && ::pwrite(mem, &byte, 1, at) == 1;
         ::close(mem);
         return written;
       },
       "code of a file it runs was written over in its memory"},
      {"its text made writable and written",
       [] {
         const long size = ::sysconf(_SC_PAGESIZE);
         auto* page = reinterpret_cast<unsigned char*>(reinterpret_cast<std::uintptr_t>(&codeToWriteOver) &
                                                       ~static_cast<std::uintptr_t>(size - 1));
         if (::mprotect(page, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE | PROT_EXEC) != 0) return false;
         volatile unsigned char* first = page;
         *first = *first;
         return ::mprotect(page, static_cast<std::size_t>(size), PROT_READ | PROT_EXEC) == 0;
       },
       "code of a file it runs was written over in its memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      const char made = c.change() ? 1 : 0;
      (void)!::write(ready[1], &made, 1);
      char byte = 0;
      (void)!::read(go[0], &byte, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char made = 0;
    ASSERT_EQ(::read(ready[0], &made, 1), 1);
    EXPECT_EQ(made, 1) << "the child could not make the change";
    VouchingSubject subject;
    subject.pid = child;
    subject.pidfd = pidfdOf(child);
    subject.executable = fs::read_symlink("/proc/self/exe");
    const auto without = vouching.vouch(subject);
    subject.withClientGroup = true;
    const auto with = vouching.vouch(subject);
    ::close(go[1]);
    ::close(ready[0]);
    ::waitpid(child, nullptr, 0);
    if (c.reason.empty()) {
      EXPECT_TRUE(without) << without.error();
      EXPECT_TRUE(with) << with.error();
    } else {
      ASSERT_FALSE(without);
      EXPECT_NE(without.error().find(c.reason), std::string::npos) << without.error();
      ASSERT_FALSE(with) << "a group holder is looked at as everyone is";
      EXPECT_NE(with.error().find(c.reason), std::string::npos) << with.error();
    }
  }
}

}  // namespace
}  // namespace corvane
