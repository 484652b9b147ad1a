#pragma once

#include "ui/windowdrag.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QIcon;
class QLabel;
class QTimer;
class QToolButton;
class QUrl;
class QVariantAnimation;

namespace peelmark {

// Ticks of one second after which the update popup closes by itself. It
// belongs to the program, not to the window, and nothing resets it.
extern qint64 CloseCountdown;

// The address a click on the popup opens: the download address when it is a
// web address (http:// or https://, any case), else "http://" + the service
// host, the maker's home page.
QString PopupAddress(const QString &downloadAddress, const QString &serviceHost);

// Top-left corner of a window of `size`, 5 pixels from the top and right
// edges of `screen`.
QPoint PopupPosition(const QRect &screen, const QSize &size);

// The part of `full` shown while the window grows out of (or shrinks into)
// its vertical centre line: `fraction` of its width (at least 1 pixel),
// centred on the same line, full height.
QRect RevealGeometry(const QRect &full, qreal fraction);

// The update popup: a small borderless window at the top right of the primary
// screen that names the announced version, opens the download address when
// its text is clicked and closes by itself after about eleven seconds. It
// never takes the keyboard focus. Created hidden; it shows itself.
class TNewVer : public QWidget
{
    Q_OBJECT

public:
    // `icon` is the application's; `announcedVersion` and `downloadAddress`
    // are the update check's findings; `openUrl` opens a web address (empty:
    // the user's browser).
    TNewVer(const QIcon &icon, const QString &announcedVersion, const QString &downloadAddress,
            std::function<void(const QUrl &)> openUrl = {}, QWidget *parent = nullptr);

    QWidget *Panel1 = nullptr;
    QLabel *Image1 = nullptr;
    QWidget *Panel2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QWidget *Panel3 = nullptr;
    QToolButton *Button1 = nullptr;
    QTimer *TimerStart = nullptr;
    QTimer *TimerClose = nullptr;
    QTimer *TimerLink = nullptr;

    // Moves the popup by presses on its body.
    WindowDrag Drag{this};

public Q_SLOTS:
    void TimerStartTimer();
    void TimerCloseTimer();
    void TimerLinkTimer();
    void Label2Click();
    void Button1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(const QIcon &icon);
    // Grows the window out of its centre (`grow`) or shrinks it into it;
    // `finished` runs at the end.
    void animate(bool grow, std::function<void()> finished);

    QString m_announcedVersion;
    QString m_downloadAddress;
    std::function<void(const QUrl &)> m_openUrl;
    QVariantAnimation *m_animation = nullptr;
};

} // namespace peelmark
