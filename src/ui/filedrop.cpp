/*
 * Filters drag events down to those that carry local files. HasDroppedFiles makes that test for
 * entering, moving and dropping alike, so the three cannot disagree. RouteFileDrag leaves reading
 * the names to its callback, for which DroppedFileNames is there.
 */
#include "ui/filedrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <algorithm>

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
        // A drop of two files and a web link gives two names.
        if (url.isLocalFile())
            names.append(url.toLocalFile());
    }
    return names;
}

bool HasDroppedFiles(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
}

bool AcceptFileDrag(QDropEvent *event)
{
    if (!HasDroppedFiles(event->mimeData()))
        return false;
    event->acceptProposedAction();
    return true;
}

bool RouteFileDrag(QEvent *event, const std::function<void(QDropEvent *)> &drop)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        return AcceptFileDrag(static_cast<QDropEvent *>(event));
    case QEvent::Drop: {
        auto *dropEvent = static_cast<QDropEvent *>(event);
        // The drop event is not accepted here: that is left to `drop`, which runs before this
        // returns.
        if (!HasDroppedFiles(dropEvent->mimeData()))
            return false;
        drop(dropEvent);
        return true;
    }
    default:
        return false;
    }
}

} // namespace peelmark
