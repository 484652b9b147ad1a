#include "render/sandbox.h"

#include "render/syscallfilter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// The system's headers may predate the Landlock rights the running kernel
// knows; the values are fixed by the kernel's interface.
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)
#endif
#ifndef LANDLOCK_ACCESS_NET_CONNECT_TCP
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)
#endif
#ifndef LANDLOCK_SCOPE_SIGNAL
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)
#endif
#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#define SYS_landlock_add_rule 445
#define SYS_landlock_restrict_self 446
#endif
// Newer than some C libraries' headers; the number is the same on every
// architecture but alpha.
#ifndef __NR_fchmodat2
#define __NR_fchmodat2 452
#endif

namespace peelmark::render {

namespace {

// The ruleset's attribute as the newest kernels read it; older ones accept
// it as long as the fields they do not know are zero.
struct RulesetAttr
{
    __u64 handledAccessFs = 0;
    __u64 handledAccessNet = 0;
    __u64 scoped = 0;
};

struct PathBeneathAttr
{
    __u64 allowedAccess;
    __s32 parentFd;
} __attribute__((packed));

constexpr __u64 kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE
    | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_TRUNCATE | LANDLOCK_ACCESS_FS_IOCTL_DEV;
constexpr __u64 kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr __u64 kReadWrite = kRead | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE;
// The private folder holds regular files and folders and nothing else: no
// program is run from it, and no socket, FIFO, device or link made in it.
constexpr __u64 kPrivate = kReadWrite | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_DIR
    | LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR;

// Every file-system right of the given Landlock ABI: the ones a ruleset can
// handle, and so deny.
__u64 fileSystemRights(int abi)
{
    __u64 rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
    if (abi >= 2)
        rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    if (abi >= 5)
        rights |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
    return rights;
}

std::string errorText(int error)
{
    return std::strerror(error);
}

std::string environmentPath(const char *name)
{
    const char *value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string executableFolder()
{
    std::array<char, 4096> path{};
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return {};
    std::string folder(path.data(), size_t(n));
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : folder.substr(0, slash);
}

// What the engine reads: its libraries and resources under /usr, the system's
// font and library configuration, this process's own entries in /proc, and
// the user's font configuration (never the rest of the home folder).
std::vector<std::string> readablePaths()
{
    std::vector<std::string> paths = {
        "/usr", "/lib", "/lib64", "/lib32", "/libx32", "/etc/fonts", "/etc/ld.so.cache", "/etc/localtime",
        "/etc/locale.alias", "/etc/nsswitch.conf", "/etc/passwd", "/etc/group", "/etc/host.conf", "/etc/machine-id",
        "/var/cache/fontconfig", "/proc/self", "/proc/meminfo", "/proc/cpuinfo", "/proc/stat",
        "/proc/sys/kernel/osrelease", "/proc/sys/vm/overcommit_memory", "/sys/devices/system/cpu",
        "/dev/urandom", "/dev/random", "/dev/zero"};
    if (const std::string exe = executableFolder(); !exe.empty())
        paths.push_back(exe);
    const std::string home = environmentPath("HOME");
    std::string config = environmentPath("XDG_CONFIG_HOME");
    std::string data = environmentPath("XDG_DATA_HOME");
    std::string cache = environmentPath("XDG_CACHE_HOME");
    if (!home.empty()) {
        if (config.empty())
            config = home + "/.config";
        if (data.empty())
            data = home + "/.local/share";
        if (cache.empty())
            cache = home + "/.cache";
        paths.push_back(home + "/.fonts");
        paths.push_back(home + "/.fonts.conf");
    }
    if (!config.empty())
        paths.push_back(config + "/fontconfig");
    if (!data.empty())
        paths.push_back(data + "/fonts");
    if (!cache.empty())
        paths.push_back(cache + "/fontconfig");
    return paths;
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Removes what is inside the folder without following a link out of it.
void removeContents(int folder)
{
    const int listing = ::dup(folder);
    if (listing < 0)
        return;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (::unlinkat(folder, name, 0) == 0)
            continue;
        const int sub = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            continue;
        removeContents(sub);
        ::close(sub);
        ::unlinkat(folder, name, AT_REMOVEDIR);
    }
    ::closedir(dir);
}

// The cleaner: waits until every copy of the pipe's write end is closed (the
// helper has ended), then removes the private folder.
// Gives up every capability, for good: the bounding set (which limits what
// running a program could give back; only CAP_SETPCAP may change it, and a
// process without it has none to lose and, with no new privileges, gets
// none back), the ambient, permitted, effective and inheritable sets.
// Returns 0, or the error and in `what` the step that failed.
int DropAllCapabilities(std::string &what)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, sets) != 0) {
        what = "the capabilities";
        return errno;
    }
    if (sets[0].effective & (1U << CAP_SETPCAP)) {
        for (int cap = 0; ::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap) {
            if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) {
                what = "the capability bounding set";
                return errno;
            }
        }
    }
    // EINVAL: a kernel older than ambient capabilities.
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
        what = "the ambient capabilities";
        return errno;
    }
    header = {_LINUX_CAPABILITY_VERSION_3, 0};
    std::memset(sets, 0, sizeof sets);
    if (::syscall(SYS_capset, &header, sets) != 0) {
        what = "the capabilities";
        return errno;
    }
    return 0;
}

[[noreturn]] void runCleaner(int pipe, const std::string &folder)
{
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        ::dup2(null, fd);
    const size_t slash = folder.rfind('/');
    const std::string parent = slash == 0 ? std::string("/") : folder.substr(0, slash);
    const std::string name = folder.substr(slash + 1);
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Nothing else of the helper's is held open here: above all not the
    // protocol's pipes, whose end the program waits for.
    std::array<int, 6> keep = {0, 1, 2, pipe, parentFd, folderFd};
    std::sort(keep.begin(), keep.end());
    for (size_t i = 1; i < keep.size(); ++i) {
        if (keep[i] > keep[i - 1] + 1)
            ::close_range(unsigned(keep[i - 1] + 1), unsigned(keep[i] - 1), 0);
    }
    ::close_range(unsigned(keep.back() + 1), ~0U, 0);
    // It removes only what the helper made in its own folder: it needs no
    // capability while it waits, however the helper was started.
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    std::string unused;
    DropAllCapabilities(unused);
    char byte;
    for (;;) {
        const ssize_t n = ::read(pipe, &byte, 1);
        if (n == 0 || (n < 0 && errno != EINTR))
            break;
    }
    if (folderFd >= 0)
        removeContents(folderFd);
    if (parentFd >= 0)
        ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
    ::_exit(0);
}

} // namespace

Sandbox::Sandbox()
{
    std::string base = environmentPath("TMPDIR");
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base.empty())
        base = "/tmp";
    std::string pattern = base + "/peelmark-render-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        fail("its private temporary folder in " + base, errno);
        return;
    }
    m_folder = pattern;
    ::setenv("TMPDIR", m_folder.c_str(), 1);
    startCleaner();
}

Sandbox::~Sandbox()
{
    if (m_cleanerPipe >= 0)
        ::close(m_cleanerPipe);
}

void Sandbox::startCleaner()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[1]);
        runCleaner(fds[0], m_folder);
    }
    ::close(fds[0]);
    if (pid < 0) {
        ::close(fds[1]);
        return;
    }
    m_cleanerPipe = fds[1];
}

void Sandbox::fail(const std::string &what, int error)
{
    if (m_failure.empty())
        m_failure = what + ": " + errorText(error);
}

void Sandbox::dropCapabilities()
{
    std::string what;
    if (const int error = DropAllCapabilities(what))
        fail(what, error);
}

void Sandbox::confineFilesAndNetwork()
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        fail("no new privileges", errno);
    dropCapabilities();
    const rlimit noCore = {0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0)
        fail("the core-dump limit", errno);

    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 0) {
        // Not built in, switched off, or refused by a filter of a container
        // the helper runs in: the kernel does not offer it here.
        if (errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM)
            m_missing.push_back("Landlock (file, network and signal confinement)");
        else
            fail("Landlock", errno);
        return;
    }
    RulesetAttr attr;
    attr.handledAccessFs = fileSystemRights(int(abi));
    if (abi >= 4)
        attr.handledAccessNet = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
    else
        m_missing.push_back("Landlock TCP rules");
    if (abi >= 6)
        attr.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
    else
        m_missing.push_back("Landlock signal and abstract-socket scoping");

    const FileDescriptor ruleset(int(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0)));
    if (ruleset.get() < 0) {
        fail("Landlock", errno);
        return;
    }
    const auto allow = [&](const std::string &path, __u64 rights) {
        const FileDescriptor fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
        struct stat info;
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0)
            return true; // what does not exist needs no rule
        PathBeneathAttr rule{rights & attr.handledAccessFs, fd.get()};
        if (!S_ISDIR(info.st_mode))
            rule.allowedAccess &= kFileRights;
        if (::syscall(SYS_landlock_add_rule, ruleset.get(), LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0)
            return true;
        fail("Landlock rule for " + path, errno);
        return false;
    };
    for (const std::string &path : readablePaths()) {
        if (!allow(path, kRead))
            return;
    }
    // The engine keeps its shared memory in the private folder too (see
    // prepareEngine), not in /dev/shm, where other programs keep theirs.
    if (!allow("/dev/null", kReadWrite) || (!m_folder.empty() && !allow(m_folder, kPrivate)))
        return;
    if (::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0)
        fail("Landlock", errno);
}

void Sandbox::confineSystemCalls()
{
    if (::prctl(PR_GET_SECCOMP, 0, 0, 0, 0) < 0 && errno == EINVAL) {
        m_missing.push_back("seccomp (system-call filter)");
        return;
    }
    if (const int error = InstallSystemCallFilter())
        fail("seccomp", error);
}

} // namespace peelmark::render
