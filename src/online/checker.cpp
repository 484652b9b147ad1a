#include "online/checker.h"

#include "localization/languages.h"
#include "online/checkplan.h"
#include "online/checkreply.h"
#include "online/machineguid.h"
#include "online/osdescription.h"
#include "online/serviceaddress.h"
#include "online/servicerequest.h"
#include "online/updatestore.h"
#include "settings/identity.h"

#include <QLocale>

#include <cxxabi.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace peelmark {

namespace {

QString TypeName(const std::exception &error)
{
    const char *mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                          &std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

// "<type> Error:", a carriage return, the message.
QString DescribeError(const std::exception &error)
{
    return TypeName(error) + QStringLiteral(" Error:\r") + QString::fromUtf8(error.what());
}

} // namespace

TChecker::TChecker(CheckSeams seams, QObject *parent)
    : QObject(parent)
    , m_seams(std::move(seams))
{
    setObjectName(QStringLiteral("TChecker"));
}

TChecker::~TChecker() = default;

void TChecker::start()
{
    if (m_stage != Stage::NotStarted)
        return;
    m_stage = Stage::Waiting;
    // An error that escapes the check's own handling still ends the check
    // with a result, so that the main window enables "Update Notifications"
    // again.
    try {
        if (CheckNow())
            return;
    } catch (const std::exception &error) {
        m_state.RecordCheckError(DescribeError(error));
    } catch (...) {
        m_state.RecordCheckError(QStringLiteral("Error: update check problem!"));
    }
    finish();
}

void TChecker::stop()
{
    switch (m_stage) {
    case Stage::NotStarted:
        m_stage = Stage::Finished;
        return;
    case Stage::Finished:
        return;
    case Stage::Waiting:
        break;
    }
    // The program is ending: the attempts count as failed, and no reply is read.
    m_request.reset();
    const QString cancelled = QStringLiteral("The request was cancelled.");
    if (!m_secureFailed)
        m_state.RecordCheckError(QStringLiteral("HTTPS Response:\r") + cancelled);
    m_state.RecordCheckError(QStringLiteral("HTTP Response:\r") + cancelled);
    finish();
}

void TChecker::finish()
{
    m_stage = Stage::Finished;
    Q_EMIT checked(m_state);
}

bool TChecker::CheckNow()
{
    TCheckState &state = m_state;

    QString guid;
    try {
        guid = m_seams.machineGuid ? m_seams.machineGuid() : ReadMachineGuid();
    } catch (...) {
        state.RecordCheckError(QStringLiteral("Error: GUID generate problem!"));
    }

    std::shared_ptr<UpdateStateStore> store;
    try {
        store = std::make_shared<UpdateStateStore>(m_seams.storeFile);
    } catch (const std::exception &error) {
        state.RecordCheckError(QStringLiteral("Error: Registry open problem!"));
        state.StoreProblem = QString::fromUtf8(error.what());
    }
    state.Store = store;
    // The store holds the user's "no notifications" and the day's count: a
    // store that cannot be read may hold either, so nothing is sent.
    if (!store)
        return false;

    m_lastDate = store->readString(QStringLiteral("LastUpdateCheck"));
    const int lastCount = store->readInteger(QStringLiteral("LastUpdateCheckCount"), 0);
    const QString installedVersion = store->readString(QStringLiteral("InstalledVersion"));

    // Usage counter: starts again with every new version. A write that fails
    // is not worth stopping the check for.
    int howMany = std::max(store->readInteger(QStringLiteral("HowMany"), 0), 0);
    if (installedVersion != AppVersion)
        howMany = 0;
    howMany = std::min(howMany, INT_MAX - 1) + 1;
    store->writeString(QStringLiteral("HowMany"), QString::number(howMany));
    state.HowMany = howMany;
    store->writeString(QStringLiteral("InstalledVersion"), AppVersion);

    state.ShowUpdate = store->readInteger(QStringLiteral("ShowUpdate"), 1);
    // A day is the short-date text: a changed date format starts a new one.
    const QDate date = m_seams.currentDate ? m_seams.currentDate() : QDate::currentDate();
    m_today = m_seams.shortDate ? m_seams.shortDate(date) : QLocale::system().toString(date, QLocale::ShortFormat);
    const CheckPlan plan = PlanCheck(state.ShowUpdate, m_lastDate, lastCount, m_today);
    if (!plan.send)
        return false;
    m_countToday = plan.countToday;
    // Written before the request, so that a run that ends while it waits
    // still counts it.
    store->writeString(QStringLiteral("LastUpdateCheck"), m_today);
    store->writeString(QStringLiteral("LastUpdateCheckCount"), QString::number(m_countToday));

    QStringList fields{QStringLiteral("cmd=check"), QStringLiteral("appname=") + AppTitle,
                       QStringLiteral("version=") + AppVersion,
                       QStringLiteral("os=") + OperatingSystemDescription()};
    try {
        fields << QStringLiteral("local=") + LocaleName2();
    } catch (...) {
        state.RecordCheckError(QStringLiteral("Error: LocaleName2 problem!"));
    }
    fields << QStringLiteral("guid=") + guid << QStringLiteral("howmany=") + QString::number(howMany);

    m_serviceHost = m_seams.serviceHost.isEmpty() ? ServiceHost() : m_seams.serviceHost;
    m_request = std::make_unique<ServiceRequest>(CheckAddress(m_serviceHost), fields, kCheckTimeoutMs);
    connect(m_request.get(), &ServiceRequest::secureFailed, this, &TChecker::secureAttemptFailed);
    connect(m_request.get(), &ServiceRequest::finished, this, &TChecker::replyArrived);
    connect(m_request.get(), &ServiceRequest::failed, this, &TChecker::plainAttemptFailed);
    m_request->start();
    return true;
}

void TChecker::secureAttemptFailed(const QString &message)
{
    m_secureFailed = true;
    m_state.RecordCheckError(QStringLiteral("HTTPS Response:\r") + message);
}

void TChecker::replyArrived(const QString &reply)
{
    // A plain answer after a failed secure attempt wipes every error of the
    // run so far.
    if (m_secureFailed)
        m_state.ClearCheckErrors();
    readReply(reply);
}

void TChecker::plainAttemptFailed(const QString &message)
{
    m_state.RecordCheckError(QStringLiteral("HTTP Response:\r") + message);
    readReply(QString());
}

void TChecker::readReply(const QString &reply)
{
    // The request has reported: it is let go once its signal has returned.
    m_request.release()->deleteLater();
    TCheckState &state = m_state;
    try {
        const QStringList lines = SplitReplyLines(reply);
        if (reply.startsWith(QLatin1String("ERROR")))
            state.RecordCheckError(QStringLiteral("INVALIDSERVERRESPONSE"));
        if (!state.CheckFailed()) {
            const QString result = ReadTagValue(lines, 3, QStringLiteral("result"));
            if (result != u"0" && result != u"1")
                state.RecordCheckError(QStringLiteral("INVALIDSERVERRESPONSE"));
        }
        if (!state.CheckFailed()) {
            state.AnnouncedVersion = ReadTagValue(lines, 0, QStringLiteral("version"));
            state.DownloadAddress = ReadTagValue(lines, 1, QStringLiteral("url"));
            // Only a reply over the secure path may send the user elsewhere.
            if (m_secureFailed)
                state.DownloadAddress = PlainReplyDownloadAddress(state.DownloadAddress, m_serviceHost);
            if (AnnouncesOtherVersion(state.AnnouncedVersion, AppVersion)
                && PopupAllowed(state.ShowUpdate, m_lastDate, m_today, m_countToday))
                state.NewVersionFound = true;
        }
    } catch (const std::exception &error) {
        state.RecordCheckError(DescribeError(error));
    }
    finish();
}

} // namespace peelmark
