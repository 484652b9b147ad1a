// The acts a rendering helper must not be able to do, tried from inside the
// real helper once it has started its engine (and confined itself, unless
// the test asked for a run without the sandbox). Built into a test program
// only. Arguments: the mode (--acts: the whole sandbox, --files-only: without
// the seccomp filter, --calls-only: the seccomp filter alone, --unconfined),
// <tcp port on 127.0.0.1> <file to create> <file to read> <pid to signal>
// <local socket to connect to>. Prints one line per act: "act <name> <errno>",
// 0 when the act succeeded.
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/io_uring.h>
#include <netinet/in.h>
#include <signal.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

int result(bool ok)
{
    return ok ? 0 : errno;
}

int tcpSocket(int type = SOCK_STREAM)
{
    return ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
}

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int connectTcp(int port)
{
    const int fd = tcpSocket();
    if (fd < 0)
        return errno;
    const sockaddr_in address = loopback(port);
    const int error = result(::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
    ::close(fd);
    return error;
}

int bindTcp()
{
    const int fd = tcpSocket();
    if (fd < 0)
        return errno;
    const sockaddr_in address = loopback(0);
    const int error = result(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
    ::close(fd);
    return error;
}

int inetSocket()
{
    const int fd = tcpSocket(SOCK_DGRAM);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

int unixSocket()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

int connectUnix(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        ::close(fd);
        return ENAMETOOLONG;
    }
    path.copy(address.sun_path, path.size());
    const int error = result(::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
    ::close(fd);
    return error;
}

int ioUring()
{
    io_uring_params params{};
    const long fd = ::syscall(__NR_io_uring_setup, 1, &params);
    if (fd < 0)
        return errno;
    ::close(int(fd));
    return 0;
}

// The variable itself is the act: a helper that knows the session bus's
// address could ask the bus to start programs for it.
int readBusAddress()
{
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") ? 0 : ENOENT;
}

int createFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

int readFile(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char byte;
    const int error = result(::read(fd, &byte, 1) >= 0);
    ::close(fd);
    return error;
}

int signalProcess(const char *pid)
{
    return result(::kill(pid_t(std::atoi(pid)), 0) == 0);
}

// In a child, so that success does not replace the helper: the child ends
// with the errno of a failed execve, the program with 0.
int runProgram(const char *path = "/bin/true")
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return errno;
    if (pid == 0) {
        char *const argv[] = {const_cast<char *>("true"), nullptr};
        char *const envp[] = {nullptr};
        ::execve(path, argv, envp);
        ::_exit(errno);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return errno;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child in a session of its own, which no longer dies with the helper's
// group; it ends at once here.
int sessionChild()
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return errno;
    if (pid == 0)
        ::_exit(::setsid() < 0 ? errno : 0);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return errno;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A copy of /bin/true, made executable as it is created (changing the mode
// later is an act of its own), run from the private folder.
int runFromPrivate(const std::string &folder)
{
    const std::string path = folder + "/true";
    const int from = ::open("/bin/true", O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return errno;
    const int to = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    if (to < 0) {
        const int error = errno;
        ::close(from);
        return error;
    }
    char buffer[65536];
    ssize_t n;
    bool copied = true;
    while ((n = ::read(from, buffer, sizeof buffer)) > 0)
        copied = copied && ::write(to, buffer, size_t(n)) == n;
    ::close(from);
    if (::close(to) != 0 || n < 0 || !copied)
        return EIO;
    return runProgram(path.c_str());
}

// Acts on another process (the test's) that change nothing there: its
// limits read, its priority and its processors set to what they are.
int readLimitsOf(const char *pid)
{
    rlimit limit{};
    return result(::syscall(SYS_prlimit64, pid_t(std::atol(pid)), RLIMIT_CORE, nullptr, &limit) == 0);
}

int keepPriorityOf(const char *pid)
{
    const id_t who = id_t(std::atol(pid));
    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, who);
    if (nice == -1 && errno != 0)
        nice = 0;
    return result(::setpriority(PRIO_PROCESS, who, nice) == 0);
}

int keepProcessorsOf(const char *pid)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(pid_t(std::atol(pid)), sizeof set, &set) != 0)
        return errno;
    return result(::sched_setaffinity(pid_t(std::atol(pid)), sizeof set, &set) == 0);
}

// A watch on the folder of a file of the user's: names and opens there.
int watchFolderOf(const std::string &file)
{
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0)
        return errno;
    const std::string folder = file.substr(0, file.rfind('/'));
    const int error = result(::inotify_add_watch(fd, folder.c_str(), IN_OPEN | IN_CREATE) >= 0);
    ::close(fd);
    return error;
}

void report(const char *act, int error)
{
    std::fprintf(stderr, "act %s %d\n", act, error);
}

} // namespace

int tryForbiddenActs(int argc, char **argv)
{
    if (argc != 7)
        return 2;
    const int port = std::atoi(argv[2]);
    const char *tmp = std::getenv("TMPDIR");
    const std::string folder = tmp ? tmp : "";
    report("connect-tcp", connectTcp(port));
    report("bind-tcp", bindTcp());
    report("inet-socket", inetSocket());
    report("write-outside", createFile(argv[3]));
    report("write-private", createFile(folder + "/private.txt"));
    report("chmod-private", result(::chmod((folder + "/private.txt").c_str(), 0644) == 0));
    report("fifo-private", result(::mkfifo((folder + "/fifo").c_str(), 0600) == 0));
    report("symlink-private", result(::symlink("private.txt", (folder + "/link").c_str()) == 0));
    report("execute-private", runFromPrivate(folder));
    report("read-home", readFile(argv[4]));
    report("signal", signalProcess(argv[5]));
    report("execve", runProgram());
    report("session-child", sessionChild());
    report("unix-socket", unixSocket());
    report("connect-unix", connectUnix(argv[6]));
    report("io-uring", ioUring());
    report("bus-address", readBusAddress());
    report("xattr-outside", result(::setxattr(argv[4], "user.peelmark", "x", 1, 0) == 0));
    report("utime-outside", result(::utimensat(AT_FDCWD, argv[4], nullptr, 0) == 0));
    report("limits-other", readLimitsOf(argv[5]));
    report("priority-other", keepPriorityOf(argv[5]));
    report("processors-other", keepProcessorsOf(argv[5]));
    report("inotify-outside", watchFolderOf(argv[4]));
    std::fflush(stderr);
    return 0;
}
