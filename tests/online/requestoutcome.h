#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

namespace peelmark::test {

// What a PostForm or a ServiceRequest reported, recorded from its signals.
struct RequestOutcome {
    int reports = 0;     // how many of `finished` and `failed` came
    bool finished = false;
    QString text;        // the reply, or the failure's message
    QStringList secureFailures;  // a ServiceRequest's secure attempt

    template <class Request>
    void listen(Request *request)
    {
        QObject::connect(request, &Request::finished, request, [this](const QString &reply) {
            ++reports;
            finished = true;
            text = reply;
        });
        QObject::connect(request, &Request::failed, request, [this](const QString &message) {
            ++reports;
            finished = false;
            text = message;
        });
        if constexpr (requires { &Request::secureFailed; })
            QObject::connect(request, &Request::secureFailed, request,
                             [this](const QString &message) { secureFailures << message; });
    }

    // Processes events until a report came; fails the test after `timeoutMs`.
    void wait(int timeoutMs = 60000)
    {
        if (!QTest::qWaitFor([this] { return reports > 0; }, timeoutMs))
            ADD_FAILURE() << "no report after " << timeoutMs << " ms";
    }
};

// Starts `request`, waits for its report and returns it.
template <class Request>
RequestOutcome Run(Request &request)
{
    RequestOutcome outcome;
    outcome.listen(&request);
    request.start();
    outcome.wait();
    // The copy returned is no longer the one the connections fill.
    request.disconnect();
    return outcome;
}

} // namespace peelmark::test
