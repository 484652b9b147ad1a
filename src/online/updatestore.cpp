#include "online/updatestore.h"

#include <QFile>
#include <QSettings>

#include <memory>
#include <stdexcept>

namespace peelmark {

namespace {

const QString kSection = QStringLiteral("Settings/");

std::unique_ptr<QSettings> OpenSettings(const QString &fileName)
{
    if (fileName.isEmpty())
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QStringLiteral("TARNELO"), QStringLiteral("Peelmark"));
    return std::make_unique<QSettings>(fileName, QSettings::NativeFormat);
}

} // namespace

UpdateStateStore::UpdateStateStore(const QString &fileName)
    : m_fileName(fileName)
{
    const std::unique_ptr<QSettings> settings = OpenSettings(m_fileName);
    if (settings->status() != QSettings::NoError)
        throw std::runtime_error(QStringLiteral("The update settings \"%1\" cannot be read.")
                                     .arg(settings->fileName())
                                     .toStdString());
}

QString UpdateStateStore::readString(const QString &key, const QString &defaultValue) const
{
    const QVariant value = OpenSettings(m_fileName)->value(kSection + key);
    return value.isValid() ? value.toString() : defaultValue;
}

int UpdateStateStore::readInteger(const QString &key, int defaultValue) const
{
    bool isNumber = false;
    const int number = readString(key).toInt(&isNumber);
    return isNumber ? number : defaultValue;
}

bool UpdateStateStore::writeString(const QString &key, const QString &value)
{
    const std::unique_ptr<QSettings> settings = OpenSettings(m_fileName);
    settings->setValue(kSection + key, value);
    settings->sync();
    return settings->status() == QSettings::NoError;
}

QByteArray UpdateStateStore::fileContents(const QString &fileName)
{
    QFile file(OpenSettings(fileName)->fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool UpdateStateStore::writeInteger(const QString &key, int value)
{
    return writeString(key, QString::number(value));
}

} // namespace peelmark
