/* What both sets of kernel programs read of a task alike: the version of the executable it runs
 * (device, inode and change time), whether an IPv6 address is an IPv4-mapped one, and a connecting
 * socket's addresses. Included
 * after vmlinux.h and libbpf's headers. */
#ifndef CORVANE_BPF_EXECUTABLE_VERSION_BPF_H
#define CORVANE_BPF_EXECUTABLE_VERSION_BPF_H

/* Older kernels kept the change time as one timespec64, under two names over the years. */
struct inode___timespec {
  struct timespec64 i_ctime;
} __attribute__((preserve_access_index));
struct inode___hidden_timespec {
  struct timespec64 __i_ctime;
} __attribute__((preserve_access_index));

/* The version of the executable the task runs; -1 when its program cannot be read (a kernel
 * thread, an exiting task). */
static __always_inline int read_executable_version(struct task_struct* task, __u64* device, __u64* ino,
                                                   __u64* ctime_ns) {
  struct mm_struct* mm = BPF_CORE_READ(task, mm);
  if (!mm) return -1;
  struct inode* inode = BPF_CORE_READ(mm, exe_file, f_inode);
  if (!inode) return -1;
  *device = BPF_CORE_READ(inode, i_sb, s_dev);
  *ino = BPF_CORE_READ(inode, i_ino);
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
  /* Newer kernels keep flags in the nanoseconds' top bits (whether the time was queried); a
   * nanosecond count needs only thirty. */
  *ctime_ns = seconds * 1000000000ull + (nanoseconds & 0x3fffffff);
  return 0;
}

/* An IPv4-mapped IPv6 address (::ffff:a.b.c.d), in network order words. */
static __always_inline int is_mapped(const __u32* words) {
  return words[0] == 0 && words[1] == 0 && words[2] == bpf_htonl(0xffff);
}

/* A TCP socket's two addresses as its packets carry them, in network order into 16 bytes each
 * (IPv4 in the first four): 4 or 6, or 0 for another family. A dual-stack socket's IPv4
 * connection sends IPv4 packets, and conntrack knows it by those. */
static __always_inline __u8 sock_ops_addresses(const struct bpf_sock_ops* ops, __u8* local, __u8* remote) {
  if (ops->family == 2) {
    const __u32 local4 = ops->local_ip4, remote4 = ops->remote_ip4;
    __builtin_memcpy(local, &local4, 4);
    __builtin_memcpy(remote, &remote4, 4);
    return 4;
  }
  if (ops->family != 10) return 0;
  __u32 local6[4], remote6[4];
  local6[0] = ops->local_ip6[0];
  local6[1] = ops->local_ip6[1];
  local6[2] = ops->local_ip6[2];
  local6[3] = ops->local_ip6[3];
  remote6[0] = ops->remote_ip6[0];
  remote6[1] = ops->remote_ip6[1];
  remote6[2] = ops->remote_ip6[2];
  remote6[3] = ops->remote_ip6[3];
  if (is_mapped(remote6)) {
    __builtin_memcpy(local, &local6[3], 4);
    __builtin_memcpy(remote, &remote6[3], 4);
    return 4;
  }
  __builtin_memcpy(local, local6, 16);
  __builtin_memcpy(remote, remote6, 16);
  return 6;
}

#endif
