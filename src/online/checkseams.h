#pragma once

#include <QDate>
#include <QString>

#include <functional>

namespace peelmark {

// What the update check takes from outside the process; an empty member
// means the real thing. Tests replace the clock, the date format and the
// store's file.
struct CheckSeams {
    std::function<QDate()> currentDate;
    // The short date of the user's locale for a date.
    std::function<QString(const QDate &)> shortDate;
    // File of the update state store; empty: the user's own store.
    QString storeFile;
    std::function<QString()> machineGuid;
    // Host (and port) of the service; empty: ServiceHost().
    QString serviceHost;
};

} // namespace peelmark
