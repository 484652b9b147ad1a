#include "online/checkreply.h"

#include "online/serviceaddress.h"

#include <QRegularExpression>
#include <QUrl>

namespace peelmark {

QStringList SplitReplyLines(const QString &reply)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = reply.split(lineBreak);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString ReadTagValue(const QString &line, const QString &name)
{
    const QString open = QLatin1Char('<') + name.toLower() + QLatin1Char('>');
    const QString close = QStringLiteral("</") + name.toLower() + QLatin1Char('>');
    // "<url></url>" holds an empty value; a line as short as "<url>" does not
    // hold both tags.
    if (line.size() < open.size() + close.size() || !line.startsWith(open) || !line.endsWith(close))
        return {};
    return line.mid(open.size(), line.size() - open.size() - close.size());
}

QString ReadTagValue(const QStringList &lines, int index, const QString &name)
{
    return index < lines.size() ? ReadTagValue(lines.at(index), name) : QString();
}

bool AnnouncesOtherVersion(const QString &announced, const QString &appVersion)
{
    if (announced == appVersion)
        return false;
    QString digits = announced;
    digits.remove(QLatin1Char('.'));
    static const QRegularExpression wholeNumber(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!wholeNumber.match(digits).hasMatch())
        return false;
    bool fits = false;
    digits.toInt(&fits);
    return fits;
}

QString PlainReplyDownloadAddress(const QString &downloadAddress, const QString &serviceHost)
{
    if (downloadAddress.isEmpty())
        return {};
    // Strict parsing: an address that a browser might read another way than
    // QUrl does (a stray backslash, a user name before the host) is not kept.
    const QUrl address(downloadAddress, QUrl::StrictMode);
    const QString ownHost = QUrl(HomePageAddress(serviceHost)).host();
    const QString scheme = address.scheme();
    // An empty user name ("http://@host/") still leaves its '@' in the
    // authority, where userInfo() is empty: no user part at all is kept.
    if (address.isValid() && (scheme == u"http" || scheme == u"https")
        && !address.authority(QUrl::FullyEncoded).contains(u'@') && !ownHost.isEmpty() && address.host() == ownHost)
        return downloadAddress;
    return HomePageAddress(serviceHost);
}

bool PopupAllowed(int showUpdate, const QString &lastDate, const QString &today, int countToday)
{
    return showUpdate == 1 && (lastDate != today || countToday <= 3);
}

} // namespace peelmark
