#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace peelmark::test {

// Writes the bytes to the file (replacing it) and returns its name.
inline QString WriteTestFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << fileName.toStdString();
    file.write(bytes);
    return file.fileName();
}

inline QByteArray ReadTestFile(const QString &fileName)
{
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return file.readAll();
}

} // namespace peelmark::test
