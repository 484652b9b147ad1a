/*
 * Reads a file's ELF header and program headers through one descriptor and compares the byte
 * ranges they claim with the file's size. Each check relies on fields that the ones before it have
 * shown to be present, so their order matters; the first to fail throws through Refuse.
 */
#include "platform/elfimage.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace peelmark {

namespace {

[[noreturn]] void Refuse(const std::string &reason)
{
    throw std::runtime_error(reason);
}

// Reads exactly `size` bytes at `offset`; false when the file ends before.
bool ReadAt(int fd, void *buffer, size_t size, off_t offset)
{
    auto *bytes = static_cast<char *>(buffer);
    // pread may return fewer bytes than asked, so the loop moves on by what it got; 0 means the
    // end of the file.
    while (size > 0) {
        const ssize_t count = ::pread(fd, bytes, size, offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            Refuse(std::string("cannot be read: ") + std::strerror(errno));
        if (count == 0)
            return false;
        bytes += count;
        size -= size_t(count);
        offset += count;
    }
    return true;
}

} // namespace

void CheckElfImage(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Refuse(std::strerror(errno));
    // Closes the descriptor on every way out, exceptions included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat status {};
    if (::fstat(fd, &status) != 0)
        Refuse(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        Refuse("not a regular file");
    // Unsigned from here on, so that no sum below can wrap unseen.
    const unsigned long long fileSize = static_cast<unsigned long long>(status.st_size);

    Elf64_Ehdr header;
    // The identification bytes are read on their own first, so a short file of another kind is
    // reported as not ELF rather than cut short.
    if (fileSize < EI_NIDENT || !ReadAt(fd, header.e_ident, EI_NIDENT, 0)
        || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        Refuse("not an ELF file");
    if (header.e_ident[EI_CLASS] != ELFCLASS64)
        Refuse("not a 64-bit ELF file");
    if (!ReadAt(fd, &header, sizeof header, 0))
        Refuse("cut short: the ELF header ends past the end of the file");
    if (header.e_phnum == 0)
        Refuse("no program headers");
    // The loop below steps by sizeof(Elf64_Phdr); entries of another size would be read at wrong
    // offsets.
    if (header.e_phentsize != sizeof(Elf64_Phdr))
        Refuse("program headers of an unknown size");
    const unsigned long long headersEnd =
        static_cast<unsigned long long>(header.e_phoff) + header.e_phnum * sizeof(Elf64_Phdr);
    // A sum that wraps comes out smaller than its first term, which the first comparison catches.
    // With e_phoff 64 and 10 headers of 56 bytes the table ends at 624, so a file of 600 bytes is
    // refused.
    if (headersEnd < header.e_phoff || headersEnd > fileSize)
        Refuse("cut short: the program headers end past the end of the file");

    for (unsigned index = 0; index < header.e_phnum; ++index) {
        Elf64_Phdr segment;
        if (!ReadAt(fd, &segment, sizeof segment, off_t(header.e_phoff + index * sizeof(Elf64_Phdr))))
            Refuse("cut short: the program headers end past the end of the file");
        if (segment.p_type != PT_LOAD)
            continue;
        // p_filesz rather than p_memsz: the part of a segment beyond it is zero-filled in memory
        // and takes no bytes from the file.
        const unsigned long long end = static_cast<unsigned long long>(segment.p_offset) + segment.p_filesz;
        if (end < segment.p_offset || end > fileSize)
            Refuse("cut short: a loadable segment ends at byte " + std::to_string(end) + ", the file at byte "
                   + std::to_string(fileSize));
    }
}

} // namespace peelmark
