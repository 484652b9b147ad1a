#include "ui/filedrop.h"

#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace peelmark {

void EnableFileDrop(QWidget *window, bool enable)
{
    if (window)
        window->setAcceptDrops(enable);
}

QStringList DroppedFileNames(const QMimeData *data)
{
    QStringList names;
    if (!data || !data->hasUrls())
        return names;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            names.append(url.toLocalFile());
    }
    return names;
}

} // namespace peelmark
