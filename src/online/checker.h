#pragma once

#include <QDate>
#include <QString>
#include <QThread>

#include <functional>
#include <stop_token>

namespace peelmark {

// What the update check takes from outside the process; an empty member
// means the real thing. Tests replace the clock, the date format and the
// store's file.
struct CheckSeams {
    std::function<QDate()> currentDate;
    // The short date of the user's locale for a date.
    std::function<QString(const QDate &)> shortDate;
    // File of the update state store; empty: the user's own store.
    QString storeFile;
    std::function<QString()> machineGuid;
    // Host (and port) of the service; empty: ServiceHost().
    QString serviceHost;
};

// The update check, once per run on a thread of its own: counts the starts,
// keeps to the daily limits, asks the service whether another version is
// offered and leaves its findings in CheckState.
class TChecker : public QThread
{
    Q_OBJECT

public:
    explicit TChecker(CheckSeams seams = {}, std::stop_token stop = {});

    // Creates a checker that runs at once and deletes itself when done.
    static void Start(CheckSeams seams = {});

    // Clears CheckFinished, then runs CheckNow.
    void Execute();
    // The whole check; sets CheckState.CheckFinished as its last step.
    void CheckNow();

protected:
    void run() override;

private:
    CheckSeams m_seams;
    std::stop_token m_stop;
};

// Abandons a running check's request at once and waits for its thread, which
// then only finishes its last steps (it writes the store before its request,
// never after). The program calls it when its main window goes away, so
// ending never waits for a request's time-out. No check starts afterwards.
void StopUpdateCheck();

// Lets checks run again after StopUpdateCheck. For tests.
void AllowUpdateCheckForTesting();

} // namespace peelmark
