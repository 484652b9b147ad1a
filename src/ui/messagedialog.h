#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace peelmark {

// Modal results of the standard buttons, as the platform numbers them.
enum ModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

// The message dialog with replaceable button captions. Buttons are created in
// the fixed order Yes, No, OK, Cancel, Abort, Retry, Ignore, All (SaveAll),
// No to All, Yes to All, Help, Close; the k-th created button takes buttonCaptions[k]
// when there is one. Returns the modal result of the pressed button (mrYes,
// mrNo, ...), or mrNone when closed otherwise or when nobody can answer
// (headless: the message goes to stderr instead).
int MessageDlgCustom(const QString &msg, MsgDlgType type, QMessageBox::StandardButtons buttons,
                     const QString &caption, const QStringList &buttonCaptions, QWidget *parent = nullptr);

// Builds the dialog that MessageDlgCustom shows, without showing it. The box
// is at least as wide as its caption needs in the title bar. (Setting its
// icon again rebuilds its layout and drops that width.)
QMessageBox *CreateMessageDlgCustom(const QString &msg, MsgDlgType type, QMessageBox::StandardButtons buttons,
                                    const QString &caption, const QStringList &buttonCaptions,
                                    QWidget *parent = nullptr);

// The modal result for a standard button.
int ModalResultOf(QMessageBox::StandardButton button);

} // namespace peelmark
