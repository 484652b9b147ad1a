#include "platform/standardstreams.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace peelmark {

namespace {

bool g_standardInputClosed = false;

} // namespace

void OpenClosedStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        if (fd == STDIN_FILENO)
            g_standardInputClosed = true;
        // The lowest free descriptor: this one, as the lower ones are open.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

bool StandardInputWasClosed()
{
    return g_standardInputClosed;
}

} // namespace peelmark
