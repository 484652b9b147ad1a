#include "platform/standardstreams.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace peelmark {

void OpenClosedStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free descriptor: this one, as the lower ones are open.
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

bool StandardInputIsClosed()
{
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    return flags < 0 || (flags & O_ACCMODE) == O_WRONLY;
}

} // namespace peelmark
