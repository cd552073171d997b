// Who opened each TCP connection, read by the kernel in the tasks themselves: the cgroup connect
// hooks keep the task that calls connect() under its socket, and as the SYN goes out a sock_ops
// program copies it, beside the task that sends the SYN, under the connection's four ends, where
// the filter finds both with the one lookup of a queued SYN. The two differ only when a fast-open
// connect's SYN waits for the first write and another process writes it. A datagram sent with an
// address, or a connect() of a bound UDP socket, keeps its task under the local port and the
// destination, so the filter can tell whose thread sent it and with which group. Nothing here
// refuses or changes a connection.
#include "vmlinux.h"

#include <bpf/bpf_core_read.h>
#include <bpf/bpf_endian.h>
#include <bpf/bpf_helpers.h>

#include "ConnectRecords.h"
#include "ExecutableVersion.bpf.h"

#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

char LICENSE[] SEC("license") = "GPL";

// The network namespace of the filter that loaded the programs (its cookie; 0: any): it names only
// its own namespace's connections, so only they are recorded.
const volatile __u64 netns_cookie = 0;

// The last connect() of each TCP socket, gone with the socket.
struct {
  __uint(type, BPF_MAP_TYPE_SK_STORAGE);
  __uint(map_flags, BPF_F_NO_PREALLOC);
  __type(key, int);
  __type(value, struct connect_task);
} connecting_tasks SEC(".maps");

// Each uid's records are kept in a share of its own, so that no user's connects make another's
// records room: share 0 holds those of uids the filter gave no share yet, and the filter gives each
// uid it meets one of the others while any is free. A TCP opening is kept under its socket's uid
// (the one the queue reports), a datagram under its sender's filesystem uid (the socket's own,
// unless the socket was handed to another user).
#define SHARES CONNECT_RECORD_SHARES
#define SHARE_ROOM CONNECT_RECORD_SHARE_ROOM

struct {
  __uint(type, BPF_MAP_TYPE_HASH);
  __uint(max_entries, 64);
  __type(key, __u32);
  __type(value, __u32);
} uid_shares SEC(".maps");

// A share of the TCP openings: each opening's tasks under its four ends, replaced by the next
// opening on the same ends; the share's oldest make room.
struct opening_share {
  __uint(type, BPF_MAP_TYPE_LRU_HASH);
  __uint(max_entries, SHARE_ROOM);
  __type(key, struct connect_ends);
  __type(value, struct connect_opening);
} opening_share0 SEC(".maps"), opening_share1 SEC(".maps"), opening_share2 SEC(".maps"), opening_share3 SEC(".maps"),
    opening_share4 SEC(".maps"), opening_share5 SEC(".maps"), opening_share6 SEC(".maps"), opening_share7 SEC(".maps");

struct {
  __uint(type, BPF_MAP_TYPE_ARRAY_OF_MAPS);
  __uint(max_entries, SHARES);
  __type(key, __u32);
  __array(values, struct opening_share);
} openings SEC(".maps") = {
    .values = {&opening_share0, &opening_share1, &opening_share2, &opening_share3, &opening_share4, &opening_share5,
               &opening_share6, &opening_share7},
};

// A share of the datagrams: the task that last sent from a bound UDP socket to each destination,
// under the socket's port and that destination; the filter takes each one as it reads it, and the
// share's oldest make room.
struct datagram_share {
  __uint(type, BPF_MAP_TYPE_LRU_HASH);
  __uint(max_entries, SHARE_ROOM);
  __type(key, struct connect_ends);
  __type(value, struct connect_task);
} datagram_share0 SEC(".maps"), datagram_share1 SEC(".maps"), datagram_share2 SEC(".maps"),
    datagram_share3 SEC(".maps"), datagram_share4 SEC(".maps"), datagram_share5 SEC(".maps"),
    datagram_share6 SEC(".maps"), datagram_share7 SEC(".maps");

struct {
  __uint(type, BPF_MAP_TYPE_ARRAY_OF_MAPS);
  __uint(max_entries, SHARES);
  __type(key, __u32);
  __array(values, struct datagram_share);
} datagrams SEC(".maps") = {
    .values = {&datagram_share0, &datagram_share1, &datagram_share2, &datagram_share3, &datagram_share4,
               &datagram_share5, &datagram_share6, &datagram_share7},
};

// Each opening is also handed to the filter as it is recorded, in order, so the filter names a
// queued SYN from what it has read here rather than with a lookup in the kernel per flow. Never
// woken: the filter reads what is there when a SYN reaches its queue, which is after this.
struct {
  __uint(type, BPF_MAP_TYPE_RINGBUF);
  __uint(max_entries, 1 << 20);
} opening_reports SEC(".maps");

// Counts the openings recorded (or records removed) in the shares without a report: the filter
// then stops trusting what it read and looks each opening up in the shares, which are always right.
__u64 openings_unreported = 0;

// The share `uid`'s records go to.
static __always_inline __u32 share_of(__u32 uid) {
  const __u32* assigned = bpf_map_lookup_elem(&uid_shares, &uid);
  return assigned && *assigned < SHARES ? *assigned : 0;
}

// Whether a socket in the namespace with `cookie` is one the loading filter names: another
// namespace's connects (a container's, any user's own namespace) are recorded nowhere, so they
// cannot take the room of the filter's own.
static __always_inline int watched_namespace(__u64 cookie) { return netns_cookie == 0 || cookie == netns_cookie; }

// The calling task and its program, read in its own context; -1 when its program cannot be read
// (a kernel thread, an exiting task). No parent: read_parent adds it where the filter names a flow
// by this task.
static __always_inline int read_task(struct connect_task* into) {
  struct task_struct* task = (struct task_struct*)bpf_get_current_task();
  if (read_executable_version(task, &into->device, &into->inode, &into->ctime_ns) != 0) return -1;
  into->pid = (__u32)(bpf_get_current_pid_tgid() >> 32);
  into->uid = (__u32)bpf_get_current_uid_gid();
  // The helper gives the real group; a set-group-ID program holds its group as the effective one.
  into->gid = BPF_CORE_READ(task, cred, egid.val);
  into->start_ns = BPF_CORE_READ(task, group_leader, start_boottime);
  into->parent_pid = 0;
  into->parent_start_ns = 0;
  into->parent_device = 0;
  into->parent_inode = 0;
  return 0;
}

// The calling task's parent and its code, which name the flow's "via": read here so the filter
// need not look it up in /proc for each connection it judges. A parent whose code cannot be read
// (it is exiting) is left for the filter to find.
static __always_inline void read_parent(struct connect_task* into) {
  struct task_struct* task = (struct task_struct*)bpf_get_current_task();
  struct task_struct* parent = BPF_CORE_READ(task, group_leader, real_parent);
  if (!parent) return;
  struct inode* inode = BPF_CORE_READ(parent, mm, exe_file, f_inode);
  if (!inode) return;
  into->parent_start_ns = BPF_CORE_READ(parent, group_leader, start_boottime);
  into->parent_device = BPF_CORE_READ(inode, i_sb, s_dev);
  into->parent_inode = BPF_CORE_READ(inode, i_ino);
  into->parent_pid = (__u32)BPF_CORE_READ(parent, tgid);
}

// A datagram's sender under the socket's port and the destination the caller named. sendmsg()
// gives an unbound socket its port before this hook; connect() does so after it, so a socket
// connected unbound leaves no record. A socket with a mark of its own, or a task whose program
// cannot be read, removes the key's record, so none outlives a later send on the same key.
static __always_inline int record_datagram(struct bpf_sock_addr* ctx, int ipv6) {
  struct bpf_sock* sk = ctx->sk;
  if (!sk || sk->src_port == 0) return 1;
  struct connect_ends ends = {};
  ends.netns = bpf_get_netns_cookie(ctx);
  if (!watched_namespace(ends.netns)) return 1;
  ends.local_port = (__u16)sk->src_port;
  ends.remote_port = bpf_ntohs((__u16)ctx->user_port);
  if (!ipv6) {
    ends.family = 4;
    const __u32 remote = ctx->user_ip4;
    __builtin_memcpy(ends.remote, &remote, 4);
  } else {
    __u32 remote[4];
    remote[0] = ctx->user_ip6[0];
    remote[1] = ctx->user_ip6[1];
    remote[2] = ctx->user_ip6[2];
    remote[3] = ctx->user_ip6[3];
    if (is_mapped(remote)) {
      ends.family = 4;
      __builtin_memcpy(ends.remote, &remote[3], 4);
    } else {
      ends.family = 6;
      __builtin_memcpy(ends.remote, remote, 16);
    }
  }
  struct task_struct* current = (struct task_struct*)bpf_get_current_task();
  const __u32 index = share_of(BPF_CORE_READ(current, cred, fsuid.val));
  void* share = bpf_map_lookup_elem(&datagrams, &index);
  if (!share) return 1;
  struct connect_task task = {};
  if (sk->mark != 0 || read_task(&task) != 0) {
    bpf_map_delete_elem(share, &ends);
    return 1;
  }
  if (bpf_map_update_elem(share, &ends, &task, BPF_ANY) != 0) bpf_map_delete_elem(share, &ends);
  return 1;
}

static __always_inline int record_connect(struct bpf_sock_addr* ctx, int ipv6) {
  if (ctx->protocol == IPPROTO_UDP) return record_datagram(ctx, ipv6);
  if (ctx->protocol != IPPROTO_TCP) return 1;
  struct bpf_sock* sk = ctx->sk;
  if (!sk) return 1;
  // A socket with a mark (its own, or the fast path's, set by its hook just before this one for a
  // connect it let through) has no opening recorded, so nothing is kept for it either.
  if (sk->mark != 0) return 1;
  if (!watched_namespace(bpf_get_netns_cookie(ctx))) return 1;
  struct connect_task* kept = bpf_sk_storage_get(&connecting_tasks, sk, 0, BPF_SK_STORAGE_GET_F_CREATE);
  if (!kept) return 1;
  // A task whose program cannot be read leaves no connector: the filter then searches the socket's
  // holders, as it does for a socket with no record.
  if (read_task(kept) != 0) {
    bpf_sk_storage_delete(&connecting_tasks, sk);
    return 1;
  }
  read_parent(kept);
  return 1;
}

SEC("cgroup/connect4")
int connect_record4(struct bpf_sock_addr* ctx) { return record_connect(ctx, 0); }

SEC("cgroup/connect6")
int connect_record6(struct bpf_sock_addr* ctx) { return record_connect(ctx, 1); }

SEC("cgroup/sendmsg4")
int connect_record_sendmsg4(struct bpf_sock_addr* ctx) { return record_datagram(ctx, 0); }

SEC("cgroup/sendmsg6")
int connect_record_sendmsg6(struct bpf_sock_addr* ctx) { return record_datagram(ctx, 1); }

// A TCP opening about to send its SYN, in the task that sends it; not for a socket with a mark. An
// opening that cannot be recorded takes its ends' older record with it, so no record outlives a
// later opening on the same ends that the filter judges.
SEC("sockops")
int connect_record_opening(struct bpf_sock_ops* ops) {
  if (ops->op != BPF_SOCK_OPS_TCP_CONNECT_CB) return 1;
  // A socket with a mark is judged by its mark (the filter uses no record for it), or passed the
  // queue by the fast path's: nothing to read for it.
  struct bpf_sock* sk = ops->sk;
  if (!sk || sk->mark != 0) return 1;
  struct connect_ends ends = {};
  // The same ends may be in use in another namespace: each has its records apart.
  ends.netns = bpf_get_netns_cookie(ops);
  if (!watched_namespace(ends.netns)) return 1;
  struct tcp_sock* tcp = bpf_skc_to_tcp_sock(sk);
  if (!tcp) return 1;
  const __u32 index = share_of(BPF_CORE_READ(tcp, inet_conn.icsk_inet.sk.sk_uid.val));
  void* share = bpf_map_lookup_elem(&openings, &index);
  if (!share) return 1;
  ends.local_port = (__u16)ops->local_port;
  ends.remote_port = (__u16)bpf_ntohl(ops->remote_port);
  ends.family = sock_ops_addresses(ops, ends.local, ends.remote);
  if (ends.family == 0) return 1;
  struct connect_opening opening = {};
  struct connect_task* connector = bpf_sk_storage_get(&connecting_tasks, sk, 0, 0);
  const __u32 pid = (__u32)(bpf_get_current_pid_tgid() >> 32);
  if (connector) {
    __builtin_memcpy(&opening.connector, connector, sizeof opening.connector);
    opening.has_connector = 1;
  }
  // The SYN leaves in connect() itself but for a fast-open connect that waited: the same task,
  // read a moment ago, unless it ran another program since.
  struct inode* running = BPF_CORE_READ((struct task_struct*)bpf_get_current_task(), mm, exe_file, f_inode);
  if (connector && connector->pid == pid && running && BPF_CORE_READ(running, i_ino) == connector->inode &&
      BPF_CORE_READ(running, i_sb, s_dev) == connector->device) {
    __builtin_memcpy(&opening.sender, connector, sizeof opening.sender);
  } else if (read_task(&opening.sender) != 0) {
    bpf_map_delete_elem(share, &ends);
    __sync_fetch_and_add(&openings_unreported, 1);
    return 1;
  }
  if (bpf_map_update_elem(share, &ends, &opening, BPF_ANY) != 0) {
    bpf_map_delete_elem(share, &ends);
    __sync_fetch_and_add(&openings_unreported, 1);
    return 1;
  }
  struct opening_report* report = bpf_ringbuf_reserve(&opening_reports, sizeof *report, 0);
  if (!report) {
    __sync_fetch_and_add(&openings_unreported, 1);
    return 1;
  }
  __builtin_memcpy(&report->ends, &ends, sizeof ends);
  __builtin_memcpy(&report->opening, &opening, sizeof opening);
  bpf_ringbuf_submit(report, BPF_RB_NO_WAKEUP);
  return 1;
}
