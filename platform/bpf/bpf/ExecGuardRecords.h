/* What the launch guard's kernel programs and the guard share: a file's version, the settings and
 * the verdicts. Plain C, for the BPF side and user space alike. */
#ifndef CORVANE_BPF_EXEC_GUARD_RECORDS_H
#define CORVANE_BPF_EXEC_GUARD_RECORDS_H

/* A file as the kernel has it: its filesystem's device (the kernel's own encoding, major << 20 |
 * minor), its inode and its change time; a rewritten file has another. */
struct exec_guard_file {
  __u64 device;
  __u64 inode;
  __u64 ctime_ns;
};

#define EXEC_GUARD_ALLOW 1
#define EXEC_GUARD_REFUSE 2

struct exec_guard_settings {
  /* Refuse an exec of a file no marked filesystem holds (fanotify cannot hold it): Protect and
   * Lockdown. */
  __u32 refuse_unseen_execs;
  /* Refuse an executable mapping of such a file: Lockdown. */
  __u32 refuse_unseen_mappings;
  /* Only tasks descending from this process (its id in the first pid namespace) are judged; 0:
   * every task. */
  __u32 scope;
  __u32 unused;
};

#endif
