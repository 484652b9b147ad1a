#include "ui/messagedialog.h"

#include "platform/stderrline.h"
#include "ui/headless.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace peelmark {

namespace {

// The order in which the dialog creates its buttons. Qt has no plain "All"
// button; SaveAll stands for it.
constexpr QMessageBox::StandardButton kButtonOrder[] = {
    QMessageBox::Yes,   QMessageBox::No,      QMessageBox::Ok,       QMessageBox::Cancel,
    QMessageBox::Abort, QMessageBox::Retry,   QMessageBox::Ignore,   QMessageBox::SaveAll,
    QMessageBox::NoToAll, QMessageBox::YesToAll, QMessageBox::Help,  QMessageBox::Close,
};

QMessageBox::Icon IconOf(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning:
        return QMessageBox::Warning;
    case MsgDlgType::Error:
        return QMessageBox::Critical;
    case MsgDlgType::Information:
        return QMessageBox::Information;
    case MsgDlgType::Confirmation:
        return QMessageBox::Question;
    case MsgDlgType::Custom:
        break;
    }
    return QMessageBox::NoIcon;
}

// A message box sizes itself to its text and buttons only, so a caption
// longer than a short message ("WARNING" over "No file added!") was cut in
// the title bar. A spacer across the box's grid keeps the box as wide as the
// caption in a bold title font, plus room for the frame's icon and buttons,
// which are about as wide as the title bar is high.
void KeepCaptionWhole(QMessageBox *box, const QString &caption)
{
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    if (!grid || caption.isEmpty())
        return;
    QFont titleFont = box->font();
    titleFont.setBold(true);
    const int titleBarHeight = std::max(box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box), 24);
    const int width = QFontMetrics(titleFont).horizontalAdvance(caption) + 4 * titleBarHeight;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace

int ModalResultOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Cancel:
        return mrCancel;
    case QMessageBox::Abort:
        return mrAbort;
    case QMessageBox::Retry:
        return mrRetry;
    case QMessageBox::Ignore:
        return mrIgnore;
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    case QMessageBox::Close:
        return mrClose;
    case QMessageBox::Help:
        return mrHelp;
    case QMessageBox::SaveAll:
        return mrAll;
    case QMessageBox::NoToAll:
        return mrNoToAll;
    case QMessageBox::YesToAll:
        return mrYesToAll;
    default:
        return mrNone;
    }
}

QMessageBox *CreateMessageDlgCustom(const QString &msg, MsgDlgType type, QMessageBox::StandardButtons buttons,
                                    const QString &caption, const QStringList &buttonCaptions, QWidget *parent)
{
    auto *box = new QMessageBox(IconOf(type), caption, msg, QMessageBox::NoButton, parent);
    qsizetype k = 0;
    for (const QMessageBox::StandardButton standard : kButtonOrder) {
        if (!buttons.testFlag(standard))
            continue;
        QAbstractButton *button = box->addButton(standard);
        if (k < buttonCaptions.size())
            button->setText(buttonCaptions.at(k));
        ++k;
    }
    KeepCaptionWhole(box, caption);
    return box;
}

int MessageDlgCustom(const QString &msg, MsgDlgType type, QMessageBox::StandardButtons buttons,
                     const QString &caption, const QStringList &buttonCaptions, QWidget *parent)
{
    if (IsHeadless()) {
        WriteStderrLine(msg);
        return mrNone;
    }
    QMessageBox *box = CreateMessageDlgCustom(msg, type, buttons, caption, buttonCaptions, parent);
    box->exec();
    const int result = ModalResultOf(box->standardButton(box->clickedButton()));
    delete box;
    return result;
}

} // namespace peelmark
