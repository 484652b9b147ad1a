#include "online/updatestore.h"

#include "online/qsettingstext.h"
#include "platform/storefile.h"
#include "settings/datafolder.h"

#include <optional>
#include <stdexcept>

namespace peelmark {

namespace {

const QString kSection = QStringLiteral("Settings");

// How long a write waits for another copy of the program to finish its own.
constexpr int kLockWaitMs = 5000;

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Where QSettings keeps organisation "TARNELO", application "Peelmark" for
// the user, unless a file is given; empty when the user has no folder for it.
QString StorePath(const QString &fileName)
{
    if (!fileName.isEmpty())
        return fileName;
    const QString config = UserConfigFolder();
    return config.isEmpty() ? QString() : config + QStringLiteral("/TARNELO/Peelmark.conf");
}

const QString kReading = QStringLiteral("Cannot read the update settings");
const QString kWriting = QStringLiteral("Cannot write the update settings");

} // namespace

UpdateStateStore::UpdateStateStore(const QString &fileName)
    : m_fileName(StorePath(fileName))
{
    if (m_fileName.isEmpty())
        fail(QStringLiteral("The update settings cannot be kept: the user has no home folder."));
    const std::optional<QByteArray> bytes = StoreFile(m_fileName, kReading).read();
    if (bytes && !IsWellFormedQSettingsText(*bytes))
        fail(QStringLiteral("The update settings \"%1\" cannot be read.").arg(m_fileName));
}

QString UpdateStateStore::readString(const QString &key, const QString &defaultValue) const
{
    try {
        const std::optional<QByteArray> bytes = StoreFile(m_fileName, kReading).read();
        return bytes ? QSettingsValue(*bytes, kSection, key).value_or(defaultValue) : defaultValue;
    } catch (const std::runtime_error &) {
        return defaultValue;
    }
}

int UpdateStateStore::readInteger(const QString &key, int defaultValue) const
{
    bool isNumber = false;
    const int number = readString(key).toInt(&isNumber);
    return isNumber ? number : defaultValue;
}

bool UpdateStateStore::writeString(const QString &key, const QString &value)
{
    return write(key, value, kLockWaitMs);
}

bool UpdateStateStore::write(const QString &key, const QString &value, int lockWaitMs)
{
    try {
        // Under the lock the file is read again, so that a change another
        // copy of the program made meanwhile is kept.
        StoreFile file(m_fileName, kWriting);
        file.lock(true, lockWaitMs);
        const QByteArray bytes = file.read().value_or(QByteArray());
        if (!IsWellFormedQSettingsText(bytes))
            fail(QStringLiteral("%1 \"%2\": its contents cannot be read.").arg(kWriting, m_fileName));
        file.replace(WithQSettingsValue(bytes, kSection, key, value));
    } catch (const std::runtime_error &error) {
        m_lastError = QString::fromUtf8(error.what());
        return false;
    }
    m_lastError.clear();
    return true;
}

QByteArray UpdateStateStore::fileContents(const QString &fileName)
{
    const QString path = StorePath(fileName);
    if (path.isEmpty())
        return {};
    try {
        return StoreFile(path, kReading).read().value_or(QByteArray());
    } catch (const std::runtime_error &) {
        return {};
    }
}

bool UpdateStateStore::writeInteger(const QString &key, int value)
{
    return writeString(key, QString::number(value));
}

bool UpdateStateStore::tryWriteInteger(const QString &key, int value)
{
    return write(key, QString::number(value), 0);
}

} // namespace peelmark
