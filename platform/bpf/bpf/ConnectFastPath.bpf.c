// The cgroup hooks of connect() and sendmsg(): a flow whose program version and destination the
// filter has already judged is answered here, without a trip through the packet queue. Anything
// the map does not hold, or that cannot be reported, goes on to the queue unmarked.
#include "vmlinux.h"

#include <bpf/bpf_core_read.h>
#include <bpf/bpf_endian.h>
#include <bpf/bpf_helpers.h>

#include "ExecutableVersion.bpf.h"
#include "FastPathRecords.h"

#define SOL_SOCKET 1
#define SO_MARK 36
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

char LICENSE[] SEC("license") = "GPL";

// Set by the loader before the programs load: the filter's base in the upper half, this run's
// epoch in the lower.
const volatile __u32 allow_mark = 0;
// The network namespace (its cookie) whose connections the filter judges: the hooks sit on a
// cgroup that spans every namespace, and another one's flows are neither its to answer nor to unmark.
const volatile __u64 netns_cookie = 0;
// Datagrams to the discard port or port 53 from a thread holding this effective group (when
// has_queue_group) always go to the queue: the application's LAN scan and its name queries, which
// the queue passes by the connect record's group, and which no answer given here for the program
// and destination may refuse first.
const volatile __u32 queue_group = 0;
const volatile __u32 has_queue_group = 0;
#define OUR_MARK_BASE 0xffff0000u
// Raised by user space to forget every decision at once; written through the mapped .bss.
__u64 epoch = 0;

struct {
  __uint(type, BPF_MAP_TYPE_LRU_HASH);
  __uint(max_entries, 16384);
  __type(key, struct fast_path_key);
  __type(value, struct fast_path_value);
} decisions SEC(".maps");

struct {
  __uint(type, BPF_MAP_TYPE_RINGBUF);
  __uint(max_entries, 256 * 1024);
} reports SEC(".maps");

// The flags of a report's submit. Waking the reader for each report would cost a connect about as
// much as the connect itself (a wake-up is an interrupt the CPU sends itself): the reader looks
// every few milliseconds while reports come, and is woken only when they pile up past this much
// (a reader kept from running), once as they first pass it, not again for each report after it.
// `waiting` counts this report too.
#define WAKE_AT (512 * sizeof(struct fast_path_report))
static __always_inline __u64 wake_flags(__u64 waiting) {
  // A record takes at most a report, rounded up to 8 bytes, and its header: one submit or two land
  // in this window.
  return waiting >= WAKE_AT && waiting < WAKE_AT + sizeof(struct fast_path_report) + 16 ? BPF_RB_FORCE_WAKEUP
                                                                                        : BPF_RB_NO_WAKEUP;
}

static __always_inline int read_file_version(struct fast_path_file* file) {
  struct task_struct* task = (struct task_struct*)bpf_get_current_task();
  return read_executable_version(task, &file->device, &file->inode, &file->ctime_ns);
}

// The parent that names the flow's "via": read here so the filter need not look it up in /proc for
// every report. A parent whose code cannot be read (it is exiting) is left for the filter to find.
static __always_inline void read_parent(struct task_struct* task, struct fast_path_report* report) {
  report->parent_pid = 0;
  report->parent_start_ns = 0;
  report->parent_device = 0;
  report->parent_inode = 0;
  struct task_struct* parent = BPF_CORE_READ(task, group_leader, real_parent);
  if (!parent) return;
  struct inode* inode = BPF_CORE_READ(parent, mm, exe_file, f_inode);
  if (!inode) return;
  report->parent_start_ns = BPF_CORE_READ(parent, group_leader, start_boottime);
  report->parent_device = BPF_CORE_READ(inode, i_sb, s_dev);
  report->parent_inode = BPF_CORE_READ(inode, i_ino);
  report->parent_pid = (__u32)BPF_CORE_READ(parent, tgid);
}

// The calling task, its start and its parent: who connects, read in its own context.
static __always_inline void read_task(struct fast_path_report* report) {
  report->pid = (__u32)(bpf_get_current_pid_tgid() >> 32);
  report->uid = (__u32)bpf_get_current_uid_gid();
  struct task_struct* task = (struct task_struct*)bpf_get_current_task();
  report->start_ns = BPF_CORE_READ(task, group_leader, start_boottime);
  read_parent(task, report);
}

// A mark the fast path gave, in this run or an earlier one (another epoch).
static __always_inline int is_our_mark(__u32 mark) {
  return allow_mark != 0 && (mark & OUR_MARK_BASE) == (allow_mark & OUR_MARK_BASE);
}

static __always_inline void clear_our_mark(struct bpf_sock_addr* ctx) {
  // A socket that an earlier allow marked and that connects again elsewhere must not ride on the
  // mark past the queue.
  struct bpf_sock* sk = ctx->sk;
  if (!sk || !is_our_mark(sk->mark)) return;
  __u32 none = 0;
  bpf_setsockopt(ctx, SOL_SOCKET, SO_MARK, &none, sizeof none);
}

static __always_inline int judge(struct bpf_sock_addr* ctx, struct fast_path_key* key) {
  if (bpf_get_netns_cookie(ctx) != netns_cookie) return 1;
  // A socket with a mark of its own (set with privilege: the filter's relays, a VPN's tunnel) is
  // judged by the queue with its mark: an answer here would replace that mark.
  struct bpf_sock* sk = ctx->sk;
  if (sk && sk->mark != 0 && !is_our_mark(sk->mark)) return 1;
  key->port = bpf_ntohs((__u16)ctx->user_port);
  key->protocol = (__u8)ctx->protocol;
  if (has_queue_group && key->protocol == IPPROTO_UDP && (key->port == 9 || key->port == 53) &&
      BPF_CORE_READ((struct task_struct*)bpf_get_current_task(), cred, egid.val) == queue_group) {
    clear_our_mark(ctx);
    return 1;
  }
  if (read_file_version(&key->file) != 0) {
    clear_our_mark(ctx);
    return 1;
  }
  struct fast_path_value* found = bpf_map_lookup_elem(&decisions, key);
  if (!found) {
    clear_our_mark(ctx);
    return 1;
  }
  const __u32 verdict = found->verdict;
  // Only a stream socket's connect is serialised under its lock: a datagram socket's mark set for
  // one send could ride on another thread's send elsewhere, so datagram allows stay with the queue.
  const int allows = verdict == FAST_PATH_ALLOW && key->protocol == IPPROTO_TCP;
  if (found->epoch != epoch || found->expires_ns <= bpf_ktime_get_ns() || (verdict != FAST_PATH_DENY && !allows)) {
    bpf_map_delete_elem(&decisions, key);
    clear_our_mark(ctx);
    return 1;
  }
  // A decision that cannot be reported is left to the queue, which reports it.
  struct fast_path_report* report = bpf_ringbuf_reserve(&reports, sizeof *report, 0);
  if (!report) {
    clear_our_mark(ctx);
    return 1;
  }
  if (verdict == FAST_PATH_ALLOW) {
    __u32 mark = allow_mark;
    if (bpf_setsockopt(ctx, SOL_SOCKET, SO_MARK, &mark, sizeof mark) != 0) {
      bpf_ringbuf_discard(report, 0);
      clear_our_mark(ctx);
      return 1;
    }
  }
  __builtin_memcpy(&report->key, key, sizeof *key);
  read_task(report);
  report->verdict = verdict;
  // The socket its opening will name: the mark just set tells the opening's program it is ours.
  report->socket_cookie = verdict == FAST_PATH_ALLOW ? bpf_get_socket_cookie(ctx) : 0;
  bpf_ringbuf_submit(report, wake_flags(bpf_ringbuf_query(&reports, BPF_RB_AVAIL_DATA)));
  return verdict == FAST_PATH_ALLOW ? 1 : 0;
}

static __always_inline int judge4(struct bpf_sock_addr* ctx) {
  struct fast_path_key key = {};
  key.family = 4;
  const __u32 address = ctx->user_ip4;
  __builtin_memcpy(key.address, &address, 4);
  return judge(ctx, &key);
}

static __always_inline int judge6(struct bpf_sock_addr* ctx) {
  struct fast_path_key key = {};
  __u32 words[4];
  words[0] = ctx->user_ip6[0];
  words[1] = ctx->user_ip6[1];
  words[2] = ctx->user_ip6[2];
  words[3] = ctx->user_ip6[3];
  if (is_mapped(words)) {
    key.family = 4;
    __builtin_memcpy(key.address, &words[3], 4);
  } else {
    key.family = 6;
    __builtin_memcpy(key.address, words, 16);
  }
  return judge(ctx, &key);
}

SEC("cgroup/connect4")
int fast_path_connect4(struct bpf_sock_addr* ctx) { return judge4(ctx); }

SEC("cgroup/connect6")
int fast_path_connect6(struct bpf_sock_addr* ctx) { return judge6(ctx); }

SEC("cgroup/sendmsg4")
int fast_path_sendmsg4(struct bpf_sock_addr* ctx) { return judge4(ctx); }

SEC("cgroup/sendmsg6")
int fast_path_sendmsg6(struct bpf_sock_addr* ctx) { return judge6(ctx); }

// The SYN of a socket let through above, about to go out: its four ends follow its report, so the
// filter takes the connection in at once. Nothing here changes the connection. The socket carries
// this run's mark only when the connect just made let it through (every other connect of ours
// takes the mark away), so no storage of its own is kept for it.
SEC("sockops")
int fast_path_opening(struct bpf_sock_ops* ops) {
  if (ops->op != BPF_SOCK_OPS_TCP_CONNECT_CB) return 1;
  struct bpf_sock* sk = ops->sk;
  if (!sk || allow_mark == 0 || sk->mark != allow_mark) return 1;
  struct fast_path_opening* opening = bpf_ringbuf_reserve(&reports, sizeof *opening, 0);
  if (!opening) return 1;
  __builtin_memset(opening, 0, sizeof *opening);
  opening->socket_cookie = bpf_get_socket_cookie(ops);
  opening->local_port = (__u16)ops->local_port;
  opening->remote_port = (__u16)bpf_ntohl(ops->remote_port);
  opening->family = sock_ops_addresses(ops, opening->local, opening->remote);
  if (opening->family == 0) {
    bpf_ringbuf_discard(opening, 0);
    return 1;
  }
  bpf_ringbuf_submit(opening, wake_flags(bpf_ringbuf_query(&reports, BPF_RB_AVAIL_DATA)));
  return 1;
}
