#pragma once

#include <QString>
#include <QStringList>

namespace peelmark {

// The rules by which the update check reads the service's reply and decides
// on the popup.

// Lines of a reply, split at CR, LF or CR LF; a final line break does not
// start another line.
QStringList SplitReplyLines(const QString &reply);

// The value of a line "<name>value</name>" (tags in lower case, compared
// with case); empty when the line is not such a tag line.
QString ReadTagValue(const QString &line, const QString &name);

// ReadTagValue of line `index` (from 0); empty when the reply has no such line.
QString ReadTagValue(const QStringList &lines, int index, const QString &name);

// Whether `announced` names a version to offer: it differs from the running
// `appVersion`, and without its dots it reads as a 32-bit whole number. An
// older version counts too: versions are not ordered.
bool AnnouncesOtherVersion(const QString &announced, const QString &appVersion);

// The download address to keep from a reply that came over plain HTTP, which
// anyone on the way could have rewritten: an http:// or https:// address on
// the service's own host name (any port, no user name) as it is; an empty one
// stays empty (the popup then leads to the home page by itself); anything
// else becomes HomePageAddress(serviceHost). `serviceHost` is "host" or
// "host:port".
QString PlainReplyDownloadAddress(const QString &downloadAddress, const QString &serviceHost);

// Whether this day's check may show the popup: notifications on (exactly 1)
// and one of the first three checks that sent a request today.
bool PopupAllowed(int showUpdate, const QString &lastDate, const QString &today, int countToday);

} // namespace peelmark
