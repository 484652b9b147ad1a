#pragma once

#include "ui/appform.h"

namespace peelmark::test {

// What a main window under test starts from: its settings in `dataFolder`, no
// program arguments, and a browser method that starts no engine (it gives an
// empty text). Tests replace what they watch.
inline AppFormSeams TestWindowSeams(const QString &dataFolder)
{
    AppFormSeams seams;
    seams.dataFolder = dataFolder;
    seams.arguments = QStringList();
    StripConversions conversions = DefaultStripConversions();
    conversions.internetExplorer = [](const QString &) { return QString(); };
    seams.conversions = conversions;
    return seams;
}

} // namespace peelmark::test
