/* The records the connect record's kernel programs and the filter share: the task that called
 * connect() on a TCP socket, kept under the socket, a TCP opening's two tasks (that one and the
 * one that sent the SYN), kept under the connection's four ends, and the task that last sent a
 * datagram from a bound UDP socket to an address, kept under the local port and that address.
 * Both sides compile this one layout;
 * the including file brings the __u8..__u64 types (vmlinux.h in the kernel program, <linux/types.h>
 * in C++). */
#ifndef CORVANE_CONNECT_RECORDS_H
#define CORVANE_CONNECT_RECORDS_H

/* A task as it read itself: its process, that process's start (nanoseconds since boot, its
 * leader's, as /proc/PID/stat counts it), its user, its effective group (the thread's own, which a
 * set-group-ID program takes only around its own sends) and its executable's version (the kernel's
 * device number, major << 20 | minor, inode and change time). */
/* Each uid's records are kept in a share of its own; the uids beyond the shares use share 0, with
 * those the filter gave none yet. Each share holds this many openings, and as many datagrams. */
#define CONNECT_RECORD_SHARES 8
#define CONNECT_RECORD_SHARE_ROOM 4096

struct connect_task {
  __u32 pid;
  __u32 uid;
  __u32 gid;
  /* The process's parent as the task saw it (its leader's real parent, as /proc/PID/stat names
   * it): its pid, 0 when it was not read (a datagram's sender, a SYN's sender other than the
   * caller of connect()) or could not be. */
  __u32 parent_pid;
  __u64 start_ns;
  __u64 device;
  __u64 inode;
  __u64 ctime_ns;
  /* The parent's start, counted as start_ns, and the executable it ran then (device as the
   * kernel numbers it, inode): with its pid they name that parent and its code. */
  __u64 parent_start_ns;
  __u64 parent_device;
  __u64 parent_inode;
};

/* A TCP connection's four ends (for a datagram: its local address zero, since an unconnected
 * socket's source is chosen by the route after the send hook ran) as its packets carry them, in one network namespace
 * (its cookie): addresses in network order (IPv4 in the first four bytes, the rest zero; a dual-stack socket's IPv4
 * connection is IPv4), ports in host order. */
struct connect_ends {
  __u64 netns;
  __u8 local[16];
  __u8 remote[16];
  __u16 local_port;
  __u16 remote_port;
  __u8 family; /* 4 or 6 */
  __u8 zero[3];
};

struct connect_opening {
  /* The task that called connect() on the socket, when the connect hook saw it. */
  struct connect_task connector;
  /* The task that sent the SYN: the same one, or for a fast-open connect the one that wrote first. */
  struct connect_task sender;
  __u32 has_connector;
  __u32 zero;
};

/* An opening as the kernel hands it to the filter, in the order they were recorded. */
struct opening_report {
  struct connect_ends ends;
  struct connect_opening opening;
};

#endif
