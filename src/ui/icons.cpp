#include "ui/icons.h"

#include <QApplication>
#include <QStyle>

namespace peelmark {

namespace {

struct IconEntry {
    const char *name;
    const char *themeName;
    QStyle::StandardPixmap fallback;
};

// Picture names as the program uses them, mapped to freedesktop icon names.
constexpr IconEntry kIcons[] = {
    {"folder32", "document-open", QStyle::SP_DirOpenIcon},
    {"floppy48", "document-save", QStyle::SP_DialogSaveButton},
    {"arrow", "go-next", QStyle::SP_ArrowRight},
    {"multiple", "edit-copy", QStyle::SP_FileDialogListView},
    {"page_white", "document-new", QStyle::SP_FileIcon},
    {"exit", "application-exit", QStyle::SP_DialogCloseButton},
    {"help", "help-contents", QStyle::SP_DialogHelpButton},
    {"feedback", "mail-send", QStyle::SP_MessageBoxInformation},
    {"about", "help-about", QStyle::SP_MessageBoxInformation},
};

// Pictures drawn for this program, used instead of the style's icon where
// that would say something else.
QString DrawnPicture(const QString &name)
{
    if (name == u"feedback")
        return QStringLiteral(":/images/feedback.svg");
    return QString();
}

} // namespace

QIcon AppIcon(const QString &name)
{
    for (const IconEntry &entry : kIcons) {
        if (name == QLatin1String(entry.name)) {
            const QString drawn = DrawnPicture(name);
            const QIcon fallback = drawn.isEmpty() ? QApplication::style()->standardIcon(entry.fallback) : QIcon(drawn);
            return QIcon::fromTheme(QLatin1String(entry.themeName), fallback);
        }
    }
    return {};
}

} // namespace peelmark
