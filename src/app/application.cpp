#include "app/application.h"

#include "ui/headless.h"

#include <exception>

namespace peelmark {

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowErrorMessage(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowErrorMessage(QStringLiteral("An unexpected error occurred."));
    }
    return false;
}

} // namespace peelmark
