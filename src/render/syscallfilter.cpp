#include "render/syscallfilter.h"

#include <cerrno>
#include <initializer_list>
#include <memory>

#include <sched.h>
#include <seccomp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace peelmark::render {

namespace {

// What the engine needs once it has started, by what for. Recorded with
// strace -f -c over the helper rendering real pages (and the browser tests),
// then widened by the calls of the same family that the C library or the
// engine use on other paths (the other poll and wait calls, vectored reads
// and writes, the other time and identity queries).
struct Group {
    const char *reason;
    std::initializer_list<const char *> calls;
};

const Group kAllowed[] = {
    {"memory", {"brk", "mmap", "munmap", "mremap", "mprotect", "madvise", "mincore", "msync", "mlock", "munlock",
                "pkey_alloc", "pkey_free", "pkey_mprotect", "membarrier", "get_mempolicy", "set_mempolicy", "mbind"}},
    {"threads and their synchronisation",
     {"futex", "futex_waitv", "set_robust_list", "get_robust_list", "set_tid_address", "rseq", "sched_yield",
      "sched_getaffinity", "sched_getparam", "sched_getscheduler", "sched_get_priority_max",
      "sched_get_priority_min", "getcpu", "arch_prctl", "prctl", "exit", "exit_group", "restart_syscall"}},
    {"signals to itself",
     {"rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "rt_sigtimedwait", "rt_sigsuspend", "rt_sigpending",
      "sigaltstack"}},
    {"waiting for events and time",
     {"poll", "ppoll", "select", "pselect6", "epoll_create", "epoll_create1", "epoll_ctl", "epoll_wait",
      "epoll_pwait", "epoll_pwait2", "eventfd", "eventfd2", "timerfd_create", "timerfd_settime", "timerfd_gettime",
      "signalfd", "signalfd4", "pipe", "pipe2", "nanosleep", "clock_nanosleep", "clock_gettime", "clock_getres",
      "gettimeofday", "time", "times", "getrusage"}},
    {"the descriptors it holds (its pipes, its own sockets made before the filter)",
     {"read", "write", "readv", "writev", "pread64", "pwrite64", "preadv", "pwritev", "preadv2", "pwritev2",
      "close", "close_range", "dup", "dup2", "dup3", "fcntl", "ioctl", "lseek", "sendto", "recvfrom", "sendmsg",
      "recvmsg", "sendmmsg", "recvmmsg", "shutdown", "getsockname", "getpeername", "getsockopt", "setsockopt"}},
    {"files: reading what the engine needs, writing its private folder (Landlock decides which)",
     {"openat", "open", "creat", "newfstatat", "fstat", "stat", "lstat", "statx", "fstatfs", "statfs", "getdents64",
      "readlink", "readlinkat", "access", "faccessat", "faccessat2", "getcwd", "mkdir", "mkdirat", "unlink",
      "unlinkat", "rmdir", "rename", "renameat", "renameat2", "ftruncate", "fallocate", "fsync", "fdatasync",
      "fadvise64", "flock", "memfd_create", "copy_file_range", "sendfile", "splice"}},
    {"who and where it is", {"getpid", "gettid", "getppid", "getuid", "geteuid", "getgid", "getegid", "getgroups",
                              "getresuid", "getresgid", "getpgrp", "getpgid", "getsid", "uname", "sysinfo",
                              "getrandom", "capget"}},
    {"threads of its own (clone below)", {"wait4", "waitid"}},
};

// Probed by libraries, which fall back when the kernel has none: clone3
// (whose flags a filter cannot read; the C library then uses clone), and
// io_uring (file and socket work the filter cannot see).
const char *const kAbsent[] = {"clone3", "io_uring_setup", "io_uring_enter", "io_uring_register"};

int addRules(scmp_filter_ctx ctx)
{
    int rc = 0;
    for (const Group &group : kAllowed) {
        for (const char *name : group.calls) {
            const int number = seccomp_syscall_resolve_name(name);
            if (rc == 0 && number != __NR_SCMP_ERROR)
                rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, number, 0);
        }
    }
    for (const char *name : kAbsent) {
        const int number = seccomp_syscall_resolve_name(name);
        if (rc == 0 && number != __NR_SCMP_ERROR)
            rc = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), number, 0);
    }
    // New threads, never a new process or new namespaces.
    if (rc == 0)
        rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                              SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD | CLONE_NEWNS | CLONE_NEWUSER | CLONE_NEWPID
                                                             | CLONE_NEWNET | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWCGROUP,
                                      CLONE_THREAD));
    // Calls that name a process, on the helper itself only: 0 (or its own
    // id) for the process; signals to its own threads.
    const scmp_datum_t self = scmp_datum_t(::getpid());
    for (const int number : {SCMP_SYS(prlimit64), SCMP_SYS(setpriority), SCMP_SYS(getpriority)}) {
        const unsigned argument = number == SCMP_SYS(prlimit64) ? 0 : 1;
        if (rc == 0)
            rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, number, 1, SCMP_CMP(argument, SCMP_CMP_EQ, 0));
        if (rc == 0)
            rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, number, 1, SCMP_CMP(argument, SCMP_CMP_EQ, self));
    }
    for (const int number : {SCMP_SYS(sched_setaffinity), SCMP_SYS(sched_setscheduler), SCMP_SYS(sched_setparam),
                             SCMP_SYS(sched_setattr), SCMP_SYS(sched_getattr), SCMP_SYS(ioprio_get)}) {
        if (rc == 0)
            rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, number, 1,
                                  SCMP_CMP(number == SCMP_SYS(ioprio_get) ? 1U : 0U, SCMP_CMP_EQ, 0));
    }
    if (rc == 0)
        rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, self));
    // Not kill(0): that is the whole process group, which may hold the
    // program itself.
    for (const int number : {SCMP_SYS(kill), SCMP_SYS(tkill)}) {
        if (rc == 0)
            rc = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, number, 1, SCMP_A0(SCMP_CMP_EQ, self));
    }
    return rc;
}

} // namespace

int InstallSystemCallFilter()
{
    // Anything not listed: EPERM. Among what this leaves out: running
    // programs, new sockets and connections (a page could reach a session
    // bus or an agent through a named socket), changing modes, owners,
    // extended attributes and times of files, watching files (inotify,
    // fanotify), mounting and namespaces, the keyring, loading kernel code,
    // bpf, perf_event_open, userfaultfd, ptrace and the memory of others.
    const std::unique_ptr<void, void (*)(scmp_filter_ctx)> filter(seccomp_init(SCMP_ACT_ERRNO(EPERM)),
                                                                   seccomp_release);
    if (!filter)
        return ENOMEM;
    scmp_filter_ctx ctx = filter.get();
    // Every thread, not only the calling one.
    int rc = seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 1);
    if (rc == 0)
        rc = addRules(ctx);
    if (rc == 0)
        rc = seccomp_load(ctx);
    return rc < 0 ? -rc : rc;
}

} // namespace peelmark::render
