// The launch guard in the kernel: every exec (bprm_check_security, once per binary handler, so a
// script's interpreter too) and every executable mapping of a file (mmap_file: the loader's of the
// program it loads, libraries, memfd) in every mount and user namespace. Nothing here waits for
// user space: an exec of a file on a filesystem the guard's fanotify marks is left to fanotify's
// permission event, which holds it for the examination; what fanotify cannot see (a filesystem
// mounted in another user namespace, FUSE, memfd) is refused where launches are refused, unless
// the guard's verdicts allow it. A mapping of a file the guard refused is refused wherever it lies.
#include "vmlinux.h"

#include <bpf/bpf_core_read.h>
#include <bpf/bpf_endian.h>
#include <bpf/bpf_helpers.h>
#include <bpf/bpf_tracing.h>

#include "ExecGuardRecords.h"
#include "ExecutableVersion.bpf.h"

#define EPERM 1
#define PROT_EXEC 0x4

char LICENSE[] SEC("license") = "GPL";

struct {
  __uint(type, BPF_MAP_TYPE_ARRAY);
  __uint(max_entries, 1);
  __type(key, __u32);
  __type(value, struct exec_guard_settings);
} guard_settings SEC(".maps");

// The devices of the filesystems fanotify marks.
struct {
  __uint(type, BPF_MAP_TYPE_HASH);
  __uint(max_entries, 1024);
  __type(key, __u32);
  __type(value, __u8);
} marked_filesystems SEC(".maps");

// The guard's verdicts by file version, as it decides; the oldest make room.
struct {
  __uint(type, BPF_MAP_TYPE_LRU_HASH);
  __uint(max_entries, 65536);
  __type(key, struct exec_guard_file);
  __type(value, __u8);
} verdicts SEC(".maps");

static __always_inline void file_version(struct file* file, struct exec_guard_file* key) {
  struct inode* inode = BPF_CORE_READ(file, f_inode);
  key->device = BPF_CORE_READ(inode, i_sb, s_dev);
  key->inode = BPF_CORE_READ(inode, i_ino);
  __u64 seconds = 0, nanoseconds = 0;
  if (bpf_core_field_exists(inode->i_ctime_sec)) {
    seconds = BPF_CORE_READ(inode, i_ctime_sec);
    nanoseconds = BPF_CORE_READ(inode, i_ctime_nsec);
  } else if (bpf_core_field_exists(((struct inode___hidden_timespec*)inode)->__i_ctime)) {
    struct inode___hidden_timespec* old = (void*)inode;
    seconds = BPF_CORE_READ(old, __i_ctime.tv_sec);
    nanoseconds = BPF_CORE_READ(old, __i_ctime.tv_nsec);
  } else {
    struct inode___timespec* old = (void*)inode;
    seconds = BPF_CORE_READ(old, i_ctime.tv_sec);
    nanoseconds = BPF_CORE_READ(old, i_ctime.tv_nsec);
  }
  key->ctime_ns = seconds * 1000000000ull + (nanoseconds & 0x3fffffff);
}

static __always_inline int in_scope(__u32 scope) {
  if (scope == 0) return 1;
  struct task_struct* task = (struct task_struct*)bpf_get_current_task();
  for (int depth = 0; depth < 32 && task; ++depth) {
    const __u32 tgid = BPF_CORE_READ(task, tgid);
    if (tgid == scope) return 1;
    if (tgid <= 1) return 0;
    task = BPF_CORE_READ(task, real_parent);
  }
  return 0;
}

static __always_inline int decide(struct file* file, int mapping) {
  const __u32 zero = 0;
  const struct exec_guard_settings* settings = bpf_map_lookup_elem(&guard_settings, &zero);
  if (!settings || !file) return 0;
  if (!settings->refuse_unseen_execs && !settings->refuse_unseen_mappings) return 0;
  if (!in_scope(settings->scope)) return 0;
  struct exec_guard_file key = {};
  file_version(file, &key);
  const __u8* verdict = bpf_map_lookup_elem(&verdicts, &key);
  const __u32 device = (__u32)key.device;
  if (bpf_map_lookup_elem(&marked_filesystems, &device)) {
    // fanotify holds the exec itself; a mapping it never sees.
    return mapping && verdict && *verdict == EXEC_GUARD_REFUSE ? -EPERM : 0;
  }
  if (verdict) return *verdict == EXEC_GUARD_ALLOW ? 0 : -EPERM;
  if (mapping) return settings->refuse_unseen_mappings ? -EPERM : 0;
  return settings->refuse_unseen_execs ? -EPERM : 0;
}

SEC("lsm/bprm_check_security")
int BPF_PROG(guard_exec, struct linux_binprm* bprm, int ret) {
  if (ret != 0) return ret;
  return decide(BPF_CORE_READ(bprm, file), 0);
}

SEC("lsm/mmap_file")
int BPF_PROG(guard_mapping, struct file* file, unsigned long reqprot, unsigned long prot, unsigned long flags,
             int ret) {
  if (ret != 0) return ret;
  if (!file || !(prot & PROT_EXEC)) return 0;
  return decide(file, 1);
}
