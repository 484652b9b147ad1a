#include "ui/applicationsetup.h"

#include <QApplication>
#include <QIcon>

namespace peelmark {

void SetUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Peelmark"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/peelmark.svg")));
}

} // namespace peelmark
