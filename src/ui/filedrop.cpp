#include "ui/filedrop.h"

#include <QWidget>

namespace peelmark {

void EnableFileDrop(QWidget *window, bool enable)
{
    if (window)
        window->setAcceptDrops(enable);
}

} // namespace peelmark
