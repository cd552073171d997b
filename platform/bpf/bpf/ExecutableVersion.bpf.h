/* What both sets of kernel programs read of a task alike: the version of the executable it runs
 * (device, inode and change time), and whether an IPv6 address is an IPv4-mapped one. Included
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

#endif
