// The update service's reply, read as the update check reads it. A download
// address kept from a reply is on the service's own host (as a browser reads
// the address), or the home page; a version offered is a dotted number other
// than the program's.

#include "fuzzsupport.h"

#include "online/checkreply.h"

using namespace peelmark;

namespace {

const QString kServiceHost = QStringLiteral("tarnelo.example");
const QString kAppVersion = QStringLiteral("2.4.0.0");

// "http://" or "https://", the service's host in any letter case, then the
// end, a path, a query, a fragment or a port of digits.
bool onServiceHost(const QString &address)
{
    QStringView rest(address);
    if (rest.startsWith(u"https://", Qt::CaseInsensitive))
        rest = rest.sliced(8);
    else if (rest.startsWith(u"http://", Qt::CaseInsensitive))
        rest = rest.sliced(7);
    else
        return false;
    if (!rest.startsWith(kServiceHost, Qt::CaseInsensitive))
        return false;
    rest = rest.sliced(kServiceHost.size());
    if (rest.startsWith(u':')) {
        rest = rest.sliced(1);
        while (!rest.isEmpty() && rest.front().isDigit() && rest.front().unicode() < 0x80)
            rest = rest.sliced(1);
    }
    return rest.isEmpty() || rest.front() == u'/' || rest.front() == u'?' || rest.front() == u'#';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    return fuzz::runTimed([&] {
        const QStringList lines = SplitReplyLines(reply);
        const QString result = ReadTagValue(lines, 3, QStringLiteral("result"));
        const QString version = ReadTagValue(lines, 0, QStringLiteral("version"));
        const QString address = ReadTagValue(lines, 1, QStringLiteral("url"));
        Q_UNUSED(result);

        const QString kept = PlainReplyDownloadAddress(address, kServiceHost);
        PEELMARK_FUZZ_CHECK(kept.isEmpty() == address.isEmpty());
        if (!kept.isEmpty() && kept != u"http://" + kServiceHost)
            PEELMARK_FUZZ_CHECK(kept == address && onServiceHost(kept));

        if (AnnouncesOtherVersion(version, kAppVersion)) {
            PEELMARK_FUZZ_CHECK(version != kAppVersion);
            int signs = 0;
            for (const QChar c : version) {
                signs += c == u'+' || c == u'-';
                PEELMARK_FUZZ_CHECK((c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-');
            }
            PEELMARK_FUZZ_CHECK(signs <= 1);
        }
    });
}
