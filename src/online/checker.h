#pragma once

#include "online/checkseams.h"
#include "online/checkstate.h"

#include <QThread>

#include <stop_token>

namespace peelmark {

// The update check, once per run on a thread of its own: counts the starts,
// keeps to the daily limits, asks the service whether another version is
// offered and reports its findings with `checked`. Its owner (the main
// window) destroys it when it goes away; destroying it abandons a waiting
// request at once, so ending never waits for a request's time-out.
class TChecker : public QThread
{
    Q_OBJECT

public:
    explicit TChecker(CheckSeams seams = {});
    ~TChecker() override;

    // The whole check, on the calling thread; returns what it found.
    TCheckState CheckNow();

    // Abandons the request at once and waits for the thread, which then
    // only finishes its last steps (it writes the store before its request,
    // never after). No request is made afterwards.
    void stop();

Q_SIGNALS:
    // Sent from the check's thread when the check has ended; not sent when
    // an error escaped the check's own handling.
    void checked(const peelmark::TCheckState &result);

protected:
    void run() override;

private:
    CheckSeams m_seams;
    std::stop_source m_stop;
};

} // namespace peelmark
