// The managed resolv.conf on this machine's real path, inside mount and network namespaces of its
// own: a copy of /etc over /etc, and a small DNS server on the namespace's 127.0.0.1 that the C
// library's resolver reaches once the file names it. Root only; the machine's own /etc and
// network are never touched.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/dnshelper/NetworkDNS.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane {
namespace {

constexpr const char* answerAddress = "192.0.2.53";

bool loopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  ::close(fd);
  return up;
}

// Answers every A question with answerAddress and every other question with no records.
void serveDNS(int fd) {
  unsigned char query[512];
  while (true) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const ssize_t n = ::recvfrom(fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&peer), &length);
    if (n < 12) continue;
    std::size_t end = 12;
    while (end < static_cast<std::size_t>(n) && query[end] != 0) end += query[end] + 1u;
    end += 5;  // the root label, type and class
    if (end > static_cast<std::size_t>(n)) continue;
    const bool typeA = query[end - 4] == 0 && query[end - 3] == 1;
    std::string reply(reinterpret_cast<const char*>(query), end);
    reply[2] = static_cast<char>(0x81);
    reply[3] = static_cast<char>(0x80);
    reply[6] = 0;
    reply[7] = typeA ? 1 : 0;
    for (int i = 8; i < 12; ++i) reply[i] = 0;
    if (typeA) {
      const unsigned char record[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4};
      reply.append(reinterpret_cast<const char*>(record), sizeof record);
      in_addr address{};
      ::inet_pton(AF_INET, answerAddress, &address);
      reply.append(reinterpret_cast<const char*>(&address), 4);
    }
    ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), length);
  }
}

bool resolves(const std::string& name) {
  auto found = Subprocess::run("/usr/bin/getent", {"hosts", name});
  return found && found->succeeded() && found->output.find(answerAddress) != std::string::npos;
}

// What the child found: 0 when every step held, else the number of the first that did not.
int inPrivateEtc(const std::filesystem::path& copy, const std::filesystem::path& backup) {
  if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return 1;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 2;
  if (::mount(copy.c_str(), "/etc", nullptr, MS_BIND, nullptr) != 0) return 3;
  if (!loopbackUp()) return 4;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(53);
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return 5;
  std::thread(serveDNS, fd).detach();

  const std::string name = "corvane-" + std::to_string(::getpid()) + ".test";
  const std::string before = readFile("/etc/resolv.conf").value_or("");
  if (resolves(name)) return 6;
  ResolvConfDNS dns("/etc/resolv.conf", backup);
  if (!setDNSServers(dns, {"127.0.0.1"}, {"1"})) return 7;
  if (!resolves(name)) return 8;
  if (!setDNSServers(dns, {}, {"1"})) return 9;
  if (readFile("/etc/resolv.conf").value_or("<unreadable>") != before) return 10;
  if (resolves(name)) return 11;
  return 0;
}

TEST(ResolvConfMountTest, TheSystemResolverUsesTheServersSetAndTheFileComesBackByteIdentical) {
  if (auto why = testing::unlessRoot("Mount and network namespaces need root")) GTEST_SKIP() << *why;
  if (!std::filesystem::exists("/usr/bin/getent")) GTEST_SKIP() << "getent is needed to resolve through the file";
  testing::TempFolder folder;
  const std::filesystem::path copy = folder / "etc";
  std::filesystem::create_directories(copy);
  for (const char* name : {"host.conf", "gai.conf", "ld.so.cache"}) {
    std::error_code error;
    std::filesystem::copy_file(std::filesystem::path("/etc") / name, copy / name, error);
  }
  // Name lookup by DNS alone, from a file of the form DHCP leaves (a server nobody answers on).
  ASSERT_TRUE(writeFileAtomically(copy / "nsswitch.conf", "hosts: dns\n", 0644));
  const std::string original = "# from dhcp\nsearch invalid\nnameserver 192.0.2.254\noptions timeout:1 attempts:1\n";
  ASSERT_TRUE(writeFileAtomically(copy / "resolv.conf", original, 0644));

  const pid_t child = ::fork();
  if (child == 0) ::_exit(inPrivateEtc(copy, folder / "resolv.conf.corvane-backup"));
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "step " << WEXITSTATUS(status) << " did not hold";
  EXPECT_EQ(readFile(copy / "resolv.conf").value_or(""), original);
  EXPECT_FALSE(std::filesystem::exists(folder / "resolv.conf.corvane-backup"));
}

}  // namespace
}  // namespace corvane
