#pragma once

#include "online/checkseams.h"

#include <QByteArray>
#include <QIcon>
#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QTimer;
class QUrl;

namespace peelmark {

class TChecker;
class TNewVer;
struct TCheckState;
class UpdateStateStore;

// The main window's update check: starts it once, a second after the window,
// shows the popup when a new version is announced, and keeps the "Update
// Notifications" item and the update store in step, retrying a choice that
// could not be saved.
class UpdateNotifier final : public QObject
{
public:
    // `item` is the "Update Notifications" item; `icon` the popup's;
    // `openUrl` (may be null) opens the popup's download address.
    UpdateNotifier(QAction *item, CheckSeams seams, QIcon icon, std::function<void(const QUrl &)> openUrl,
                   QObject *parent);
    // Never waits for the check's request: the checker abandons it at once.
    ~UpdateNotifier() override;

    // The check of this run, from the start on; timer() starts it.
    TChecker *checker() const { return m_checker.get(); }
    // Starts the check once, a second after the window.
    QTimer *timer() const { return TimerChecker; }
    // The update popup, made at most once per run; null until then.
    TNewVer *popup() const { return NewVer.get(); }

    void TimerCheckerTimer();
    void UpdateNotifications1Click();

private:
    void checkFinished(const TCheckState &result);
    // Writes the item's state to the update store; while the store cannot be
    // written, tries again every few seconds until it can.
    void saveNotificationChoice();

    QAction *UpdateNotifications1;
    CheckSeams m_seams;
    QIcon m_icon;
    std::function<void(const QUrl &)> m_openUrl;
    QTimer *TimerChecker = nullptr;
    QTimer *m_retry = nullptr; // while a choice waits to be saved
    std::unique_ptr<TNewVer> NewVer;
    std::unique_ptr<TChecker> m_checker;
    // The store the check opened; it serves the item.
    std::shared_ptr<UpdateStateStore> m_updateStore;
    // The store's file as it was when it could not be read; it is opened
    // again only once it has changed.
    QByteArray m_unreadableStore;
};

} // namespace peelmark
