#pragma once

#include "online/checkseams.h"
#include "online/checkstate.h"

#include <QObject>

#include <memory>

namespace peelmark {

class ServiceRequest;

// The update check, once per run: counts the starts, keeps to the daily
// limits, asks the service whether another version is offered and reports
// its findings with `checked`. It runs on the thread it lives in (the main
// thread): the steps before the request are a few small file reads and
// writes, done at once; the request runs on the event loop. Its owner (the
// main window) destroys it when it goes away; destroying it abandons a
// waiting request at once, so ending never waits for a request's time-out.
class TChecker : public QObject
{
    Q_OBJECT

public:
    explicit TChecker(CheckSeams seams = {}, QObject *parent = nullptr);
    // Abandons a waiting request; reports nothing.
    ~TChecker() override;

    // Starts the check; later calls do nothing. `checked` follows once the
    // reply is read, or before this returns when no request is to be sent.
    void start();
    bool isStarted() const { return m_stage != Stage::NotStarted; }
    bool isFinished() const { return m_stage == Stage::Finished; }

    // Abandons a waiting request at once and reports the check as it stands,
    // the abandoned attempts recorded as failed (the store was written
    // before the request, never after). A check not yet started never starts.
    void stop();

Q_SIGNALS:
    // Sent when the check has ended, also when an error escaped the check's
    // own handling (it is then in CheckErrorText).
    void checked(const peelmark::TCheckState &result);

private:
    enum class Stage { NotStarted, Waiting, Finished };

    // The steps up to the request; true when a request was sent.
    bool CheckNow();
    void secureAttemptFailed(const QString &message);
    void replyArrived(const QString &reply);
    void plainAttemptFailed(const QString &message);
    // Reads the reply and decides on the popup.
    void readReply(const QString &reply);
    void finish();

    CheckSeams m_seams;
    Stage m_stage = Stage::NotStarted;
    TCheckState m_state;
    std::unique_ptr<ServiceRequest> m_request;
    // What the reading of the reply needs from the steps before it.
    QString m_lastDate;
    QString m_today;
    int m_countToday = 0;
    QString m_serviceHost;
    bool m_secureFailed = false;
};

} // namespace peelmark
