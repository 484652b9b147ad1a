#pragma once

#include <QApplication>

namespace peelmark {

// The application object. Errors (C++ exceptions) that no command handles end
// that command and arrive here, where their message is shown in a message box
// captioned with the application title (or written to stderr without a display).
class TApplication : public QApplication
{
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace peelmark
