#include "online/machineguid.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QSettings>
#include <QUuid>

#include <cctype>

namespace peelmark {

namespace {

// This program's fixed application id, the key of the derivation. Changing
// it changes every machine's identifier.
constexpr char kApplicationId[] = "\x23\x8e\x9a\xb2\xfb\x92\x44\x71\xb5\x08\xc9\x16\x8d\x2d\x35\xbf";

} // namespace

QString AppSpecificMachineGuid(const QByteArray &machineId)
{
    const QByteArray hex = machineId.trimmed();
    if (hex.size() != 32)
        return {};
    for (const char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    }
    const QByteArray key(kApplicationId, sizeof kApplicationId - 1);
    QByteArray id = QMessageAuthenticationCode::hash(QByteArray::fromHex(hex), key, QCryptographicHash::Sha256)
                        .left(16);
    // Version 4, variant 1, as other derived machine identifiers are marked.
    id[6] = char((id[6] & 0x0F) | 0x40);
    id[8] = char((id[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(id).toString(QUuid::WithoutBraces);
}

QString ReadMachineGuidFrom(const QStringList &files)
{
    for (const QString &fileName : files) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString guid = AppSpecificMachineGuid(file.read(64));
        if (!guid.isEmpty())
            return guid;
    }
    return {};
}

QString ReadMachineGuid()
{
#ifdef Q_OS_WIN
    // Windows keeps its own per-installation id, read unchanged from the
    // 64-bit view of the registry.
    const QSettings cryptography(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography"),
                                 QSettings::Registry64Format);
    return cryptography.value(QStringLiteral("MachineGuid")).toString();
#else
    return ReadMachineGuidFrom({QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")});
#endif
}

} // namespace peelmark
