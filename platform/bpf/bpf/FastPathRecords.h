/* The records the kernel programs and the filter share: the decision map's key and value, and the
 * ring buffer's report of a decided flow. Both sides compile this one layout; the including file
 * brings the __u8..__u64 types (vmlinux.h in the kernel program, <linux/types.h> in C++). */
#ifndef CORVANE_FAST_PATH_RECORDS_H
#define CORVANE_FAST_PATH_RECORDS_H

enum fast_path_verdict {
  FAST_PATH_ALLOW = 1,
  FAST_PATH_DENY = 2,
};

/* A version of an executable file: the kernel's device number (major << 20 | minor), inode and
 * change time. A replaced or rewritten program has another version, so it is judged again. */
struct fast_path_file {
  __u64 device;
  __u64 inode;
  __u64 ctime_ns;
};

struct fast_path_key {
  struct fast_path_file file;
  /* IPv4 in the first four bytes, the rest zero; IPv4-mapped IPv6 is stored as IPv4. */
  __u8 address[16];
  __u16 port; /* host order */
  __u8 protocol;
  __u8 family; /* 4 or 6 */
  __u32 zero;
};

struct fast_path_value {
  __u64 expires_ns; /* CLOCK_MONOTONIC, as bpf_ktime_get_ns reads it */
  __u64 epoch;      /* entries of an earlier epoch are stale */
  __u32 verdict;
  __u32 zero;
};

struct fast_path_report {
  struct fast_path_key key;
  __u32 pid;
  __u32 uid;
  __u32 verdict;
  /* The process's parent as the task saw it at connect time (its leader's real parent, as
   * /proc/PID/stat names it): its pid, 0 when it could not be read. */
  __u32 parent_pid;
  /* The process's start, nanoseconds since boot (its leader's, as /proc/PID/stat counts it):
   * with the pid it names that one process, read in its own context at connect time. */
  __u64 start_ns;
  /* The parent's start, counted the same way, and the executable it ran then (device as the
   * kernel numbers it, inode): with its pid they name that parent and its code. */
  __u64 parent_start_ns;
  __u64 parent_device;
  __u64 parent_inode;
  /* The socket's cookie, which its opening below names again; 0 for a refusal. */
  __u64 socket_cookie;
};

/* An allowed TCP socket's connection, as its SYN goes out, after its report: the filter takes the
 * connection in by its four ends, with no search of conntrack's table. Told apart from a report
 * by its size. IPv4 addresses in the first four bytes. */
struct fast_path_opening {
  __u64 socket_cookie;
  __u8 local[16];
  __u8 remote[16];
  __u16 local_port;  /* host order */
  __u16 remote_port; /* host order */
  __u8 family;       /* 4 or 6 */
  __u8 zero[3];
};

#endif
