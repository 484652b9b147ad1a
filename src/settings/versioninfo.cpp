/*
 * Extracts the version strings and the fixed file version number embedded in an executable. Two
 * builds of readRecord do the work: on Windows it queries the system's version API, elsewhere it
 * walks the ELF section header table to one named section and parses its bytes. The public
 * functions at the end each call readRecord once and keep the part they return, so nothing is
 * cached between calls. Failures leave as std::runtime_error, worded either as a missing record or
 * as a file that cannot be read.
 */
#include "settings/versioninfo.h"

#include <QByteArray>
#include <QFile>

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(Q_OS_WIN)
#include <windows.h>

#include <vector>
#endif

namespace peelmark {


namespace {

// Written by VersionRecord.cmake into this section of the executable.
constexpr char RecordSection[] = ".peelmark_version";
// All eight bytes are compared, the closing NUL included.
constexpr char RecordMagic[8] = {'P', 'M', 'V', 'R', 'E', 'C', '1', '\0'};
// The two limits below bound how much a malformed section header can make the reader load.
constexpr qint64 MaxRecordSize = 64 * 1024;
constexpr qint64 MaxNameTableSize = 16 * 1024 * 1024;
// A section header table up to this size is read in one piece.
constexpr quint64 MaxWholeTableRead = 64 * 1024;

// The fixed numbers start at zero, so a Windows record without a fixed block yields version "0.0".
struct VersionRecord {
    std::array<quint16, 4> fixed{};
    TEXEVersionData strings;
};

// The predefined names of a version record and the fields they fill.
const struct {
    const char *name;
    QString TEXEVersionData::*field;
} kFields[] = {
    {"CompanyName", &TEXEVersionData::CompanyName},
    {"FileDescription", &TEXEVersionData::FileDescription},
    {"FileVersion", &TEXEVersionData::FileVersion},
    {"InternalName", &TEXEVersionData::InternalName},
    {"LegalCopyright", &TEXEVersionData::LegalCopyright},
    {"LegalTrademarks", &TEXEVersionData::LegalTrademarks},
    {"OriginalFileName", &TEXEVersionData::OriginalFileName},
    {"ProductName", &TEXEVersionData::ProductName},
    {"ProductVersion", &TEXEVersionData::ProductVersion},
    {"Comments", &TEXEVersionData::Comments},
    {"PrivateBuild", &TEXEVersionData::PrivateBuild},
    {"SpecialBuild", &TEXEVersionData::SpecialBuild},
};

// Also used for files that are not ELF or whose headers contradict themselves, not just for those
// lacking the section.
[[noreturn]] void throwNoRecord(const QString &fileName)
{
    throw std::runtime_error(QStringLiteral("\"%1\" has no version record.").arg(fileName).toStdString());
}

[[noreturn]] void throwUnreadable(const QString &fileName, const QString &reason)
{
    throw std::runtime_error(
        QStringLiteral("The version record of \"%1\" cannot be read: %2").arg(fileName, reason).toStdString());
}

#if defined(Q_OS_WIN)

// The record is the executable's VERSIONINFO resource: the first entry of its
// translation table names the string block to read.
VersionRecord readRecord(const QString &fileName)
{
    const std::wstring path = fileName.toStdWString();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    // A zero size covers every failure here, so on Windows a file that does not exist is also
    // reported as having no version record.
    if (size == 0)
        throwNoRecord(fileName);
    std::vector<char> buffer(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, buffer.data()))
        throwUnreadable(fileName, qt_error_string(int(GetLastError())));

    struct Translation {
        WORD language;
        WORD codePage;
    } *translation = nullptr;
    UINT length = 0;
    // The length test rejects a table too short for one entry before translation is dereferenced.
    // The pointers that VerQueryValueW returns lead into buffer, which must outlive their use.
    if (!VerQueryValueW(buffer.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<LPVOID *>(&translation), &length)
        || length < sizeof(Translation))
        throwNoRecord(fileName);

    VersionRecord record;
    VS_FIXEDFILEINFO *fixed = nullptr;
    if (VerQueryValueW(buffer.data(), L"\\", reinterpret_cast<LPVOID *>(&fixed), &length) && fixed) {
        record.fixed = {quint16(HIWORD(fixed->dwFileVersionMS)), quint16(LOWORD(fixed->dwFileVersionMS)),
                        quint16(HIWORD(fixed->dwFileVersionLS)), quint16(LOWORD(fixed->dwFileVersionLS))};
    }
    // Four hex digits each, zero-padded: language 0x0409 with code page 1200 (0x04b0) gives
    // \StringFileInfo\040904b0\.
    const QString block = QString::asprintf("\\StringFileInfo\\%.4x%.4x\\", translation->language,
                                            translation->codePage);
    for (const auto &f : kFields) {
        const std::wstring query = (block + QLatin1String(f.name)).toStdWString();
        wchar_t *value = nullptr;
        // A string the block lacks leaves its field empty and is no error.
        if (VerQueryValueW(buffer.data(), query.c_str(), reinterpret_cast<LPVOID *>(&value), &length) && value)
            record.strings.*f.field = QString::fromWCharArray(value);
    }
    return record;
}

#else

// Reads numbers of an ELF file in the file's own byte order.
class ElfReader
{
public:
    // Both arguments are kept as references, so the file and the name must outlive the reader.
    ElfReader(QFile &file, const QString &fileName)
        : m_file(file), m_fileName(fileName), m_fileSize(quint64(file.size()))
    {
    }

    quint64 fileSize() const { return m_fileSize; }

    QByteArray read(quint64 offset, quint64 size)
    {
        // Written as a subtraction because offset + size could wrap around. In a file of 120
        // bytes, 40 bytes at offset 100 are refused, since only 20 remain.
        if (offset > m_fileSize || size > m_fileSize - offset)
            throwNoRecord(m_fileName);
        if (!m_file.seek(qint64(offset)))
            throwUnreadable(m_fileName, m_file.errorString());
        QByteArray bytes = m_file.read(qint64(size));
        if (quint64(bytes.size()) != size)
            throwUnreadable(m_fileName, m_file.errorString());
        return bytes;
    }

    void setBigEndian(bool bigEndian) { m_bigEndian = bigEndian; }

    // Takes the most significant byte first in either order: the little-endian bytes 34 12 are
    // visited as 12, then 34, giving 0x1234.
    quint64 number(const QByteArray &bytes, int offset, int size) const
    {
        if (offset < 0 || offset + size > bytes.size())
            throwNoRecord(m_fileName);
        quint64 value = 0;
        for (int i = 0; i < size; ++i) {
            const quint64 byte = quint8(bytes[offset + (m_bigEndian ? i : size - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    QFile &m_file;
    const QString &m_fileName;
    const quint64 m_fileSize; // asked once: each question is a system call
    bool m_bigEndian = false;
};

// The bytes of the record section, found through the section header table.
QByteArray readRecordSection(const QString &fileName)
{
    // Unbuffered: a few exact reads at known offsets, nothing read twice.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throwUnreadable(fileName, file.errorString());
    ElfReader elf(file, fileName);

    const QByteArray ident = file.read(16);
    if (ident.size() < 16 || !ident.startsWith("\x7f" "ELF"))
        throwNoRecord(fileName);
    // The fifth identification byte is the ELF class, 1 for 32-bit and 2 for 64-bit; it selects
    // the header sizes and field offsets used from here on.
    const bool is64 = ident[4] == 2;
    if (!is64 && ident[4] != 1)
        throwNoRecord(fileName);
    if (ident[5] != 1 && ident[5] != 2)
        throwNoRecord(fileName);
    elf.setBigEndian(ident[5] == 2);

    const QByteArray header = elf.read(0, is64 ? 64 : 52);
    quint64 sectionTable = elf.number(header, is64 ? 0x28 : 0x20, is64 ? 8 : 4);
    const quint64 entrySize = elf.number(header, is64 ? 0x3A : 0x2E, 2);
    quint64 sectionCount = elf.number(header, is64 ? 0x3C : 0x30, 2);
    quint64 namesIndex = elf.number(header, is64 ? 0x3E : 0x32, 2);
    const int minEntrySize = is64 ? 64 : 40;
    // This also keeps entrySize from being zero, which the division below relies on.
    if (sectionTable == 0 || entrySize < quint64(minEntrySize))
        throwNoRecord(fileName);

    struct Section {
        quint64 name, type, offset, size, link;
    };
    // The whole table is read at once when it is of a sensible size (a few
    // kilobytes for a program), otherwise one header at a time.
    QByteArray table;
    // Steps by the file's own entrySize but takes only the minEntrySize bytes it decodes, so
    // longer entries work too. It must work while table is still empty, because section 0 may be
    // needed before the count is known.
    auto section = [&](quint64 index) {
        const QByteArray bytes = table.isEmpty()
                                     ? elf.read(sectionTable + index * entrySize, quint64(minEntrySize))
                                     : table.sliced(qsizetype(index * entrySize), minEntrySize);
        Section s;
        s.name = elf.number(bytes, 0, 4);
        s.type = elf.number(bytes, 4, 4);
        s.offset = elf.number(bytes, is64 ? 0x18 : 0x10, is64 ? 8 : 4);
        s.size = elf.number(bytes, is64 ? 0x20 : 0x14, is64 ? 8 : 4);
        s.link = elf.number(bytes, is64 ? 0x28 : 0x18, 4);
        return s;
    };

    // Files with very many sections keep the real count and name table index
    // in the first section header.
    constexpr quint64 ExtendedIndex = 0xFFFF;
    if (sectionCount == 0 || namesIndex == ExtendedIndex) {
        const Section first = section(0);
        if (sectionCount == 0)
            sectionCount = first.size;
        if (namesIndex == ExtendedIndex)
            namesIndex = first.link;
    }
    // Dividing the file size avoids overflow in the product, and once this holds sectionCount *
    // entrySize cannot wrap below.
    if (namesIndex >= sectionCount || sectionCount > elf.fileSize() / entrySize)
        throwNoRecord(fileName);
    if (sectionCount * entrySize <= MaxWholeTableRead)
        table = elf.read(sectionTable, sectionCount * entrySize);

    // A section of this type occupies no bytes in the file, so its offset and size describe
    // nothing that can be read.
    constexpr quint64 NoBits = 8;
    const Section namesSection = section(namesIndex);
    if (namesSection.type == NoBits || namesSection.size > quint64(MaxNameTableSize))
        throwNoRecord(fileName);
    const QByteArray names = elf.read(namesSection.offset, namesSection.size);

    // Entry 0 is reserved by the ELF format and names no real section.
    for (quint64 i = 1; i < sectionCount; ++i) {
        const Section s = section(i);
        if (s.name >= quint64(names.size()))
            continue;
        // QByteArray keeps a NUL after its data, so the comparison ends even when the name table
        // lacks a final one.
        if (std::strcmp(names.constData() + s.name, RecordSection) != 0)
            continue;
        if (s.type == NoBits || s.size > quint64(MaxRecordSize))
            throwNoRecord(fileName);
        return elf.read(s.offset, s.size);
    }
    throwNoRecord(fileName);
}

VersionRecord readRecord(const QString &fileName)
{
    const QByteArray bytes = readRecordSection(fileName);
    if (bytes.size() < 16 || std::memcmp(bytes.constData(), RecordMagic, sizeof RecordMagic) != 0)
        throwNoRecord(fileName);

    VersionRecord record;
    // The numbers are little-endian whatever the ELF file's own byte order: bytes 02 00 04 00 at
    // offset 8 give 2 and 4.
    for (int i = 0; i < 4; ++i)
        record.fixed[i] = quint16(quint8(bytes[8 + 2 * i]) | (quint8(bytes[9 + 2 * i]) << 8));

    // Name/value pairs of NUL-terminated strings; a cut-off pair is dropped.
    qsizetype pos = 16;
    // On failure neither pos nor out changes; pos may equal the size, where the search finds
    // nothing.
    auto nextString = [&](QByteArray &out) {
        const qsizetype end = bytes.indexOf('\0', pos);
        if (end < 0)
            return false;
        out = bytes.mid(pos, end - pos);
        pos = end + 1;
        return true;
    };
    QByteArray name, value;
    // An empty name ends the list, while an empty value is accepted. Unknown names are skipped,
    // and a repeated name keeps its last value.
    while (nextString(name) && !name.isEmpty() && nextString(value)) {
        for (const auto &f : kFields) {
            if (name == f.name) {
                record.strings.*f.field = QString::fromUtf8(value);
                break;
            }
        }
    }
    return record;
}

#endif

QString versionText(const VersionRecord &record)
{
    // Only the first two of the four numbers appear, without padding: 2, 4, 1, 0 becomes "2.4".
    return QStringLiteral("%1.%2").arg(record.fixed[0]).arg(record.fixed[1]);
}

} // namespace

TEXEVersionData GetEXEVersionData(const QString &fileName)
{
    return readRecord(fileName).strings;
}

QString ReadAppVersion(const QString &fileName)
{
    return versionText(readRecord(fileName));
}

EXEVersionInfo ReadEXEVersionInfo(const QString &fileName)
{
    VersionRecord record = readRecord(fileName);
    // The move empties only the strings; versionText reads just the fixed numbers, so using record
    // afterwards is sound.
    return {std::move(record.strings), versionText(record)};
}

} // namespace peelmark
