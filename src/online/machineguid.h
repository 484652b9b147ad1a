#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace peelmark {

// The identifier of this machine that the update check sends: a lower-case
// GUID ("8-4-4-4-12" hex digits), stable per machine, or empty when no
// machine id can be read. It is derived from the system's machine id
// (/etc/machine-id, else /var/lib/dbus/machine-id), which must never leave
// the machine itself: HMAC-SHA256 keyed with this program's fixed id over the
// machine id's 16 bytes, cut to 128 bits and marked as a version 4 UUID, so
// the machine id cannot be recovered from it and other programs' ids from the
// same machine do not match it.
QString ReadMachineGuid();

// ReadMachineGuid from the first of `files` that holds a machine id
// (32 hex digits, surrounding white space ignored).
QString ReadMachineGuidFrom(const QStringList &files);

// The identifier for one machine id given as 32 hex digits; empty when
// `machineId` is not one.
QString AppSpecificMachineGuid(const QByteArray &machineId);

} // namespace peelmark
