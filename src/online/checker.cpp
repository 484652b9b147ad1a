#include "online/checker.h"

#include "localization/languages.h"
#include "online/checkplan.h"
#include "online/checkreply.h"
#include "online/machineguid.h"
#include "online/osdescription.h"
#include "online/postform.h"
#include "online/serviceaddress.h"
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

constexpr int kCheckTimeoutMs = 10000;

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

TChecker::TChecker(CheckSeams seams)
    : m_seams(std::move(seams))
{
    setObjectName(QStringLiteral("TChecker"));
}

TChecker::~TChecker()
{
    stop();
}

void TChecker::stop()
{
    m_stop.request_stop();
    wait();
}

void TChecker::run()
{
    // An error that escapes the check's own handling still ends the check
    // with a result, so that the main window enables "Update Notifications"
    // again.
    TCheckState result;
    try {
        result = CheckNow();
    } catch (const std::exception &error) {
        result.RecordCheckError(DescribeError(error));
    } catch (...) {
        result.RecordCheckError(QStringLiteral("Error: update check problem!"));
    }
    Q_EMIT checked(result);
}

TCheckState TChecker::CheckNow()
{
    TCheckState state;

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
        return state;
    // Without a store every read gives its default and writes go nowhere;
    // a write that fails is not worth stopping the check for either.
    auto readString = [&store](const QString &key) { return store ? store->readString(key) : QString(); };
    auto readInteger = [&store](const QString &key, int defaultValue) {
        return store ? store->readInteger(key, defaultValue) : defaultValue;
    };
    auto write = [&store](const QString &key, const QString &value) {
        if (store)
            store->writeString(key, value);
    };

    const QString lastDate = readString(QStringLiteral("LastUpdateCheck"));
    const int lastCount = readInteger(QStringLiteral("LastUpdateCheckCount"), 0);
    const QString installedVersion = readString(QStringLiteral("InstalledVersion"));

    // Usage counter: starts again with every new version.
    int howMany = std::max(readInteger(QStringLiteral("HowMany"), 0), 0);
    if (installedVersion != AppVersion)
        howMany = 0;
    howMany = std::min(howMany, INT_MAX - 1) + 1;
    write(QStringLiteral("HowMany"), QString::number(howMany));
    state.HowMany = howMany;
    write(QStringLiteral("InstalledVersion"), AppVersion);

    state.ShowUpdate = readInteger(QStringLiteral("ShowUpdate"), 1);
    // A day is the short-date text: a changed date format starts a new one.
    const QDate date = m_seams.currentDate ? m_seams.currentDate() : QDate::currentDate();
    const QString today = m_seams.shortDate ? m_seams.shortDate(date)
                                            : QLocale::system().toString(date, QLocale::ShortFormat);
    const CheckPlan plan = PlanCheck(state.ShowUpdate, lastDate, lastCount, today);
    if (!plan.send)
        return state;
    const int countToday = plan.countToday;
    write(QStringLiteral("LastUpdateCheck"), today);
    write(QStringLiteral("LastUpdateCheckCount"), QString::number(countToday));

    try {
        QStringList fields{QStringLiteral("cmd=check"), QStringLiteral("appname=") + AppTitle,
                           QStringLiteral("version=") + AppVersion,
                           QStringLiteral("os=") + OperatingSystemDescription()};
        try {
            fields << QStringLiteral("local=") + LocaleName2();
        } catch (...) {
            state.RecordCheckError(QStringLiteral("Error: LocaleName2 problem!"));
        }
        fields << QStringLiteral("guid=") + guid << QStringLiteral("howmany=") + QString::number(howMany);

        const QString serviceHost = m_seams.serviceHost.isEmpty() ? ServiceHost() : m_seams.serviceHost;
        const QString address = CheckAddress(serviceHost);
        QString reply;
        bool secureFailed = false;
        try {
            const auto secureAttemptFailed = [&](const std::exception &secureError) {
                secureFailed = true;
                state.RecordCheckError(QStringLiteral("HTTPS Response:\r") + QString::fromUtf8(secureError.what()));
            };
            reply = PostToService(address, fields, kCheckTimeoutMs, m_stop.get_token(), secureAttemptFailed);
            // A plain answer after a failed secure attempt wipes every error
            // of the run so far.
            if (secureFailed)
                state.ClearCheckErrors();
        } catch (const std::exception &plainError) {
            state.RecordCheckError(QStringLiteral("HTTP Response:\r") + QString::fromUtf8(plainError.what()));
        }
        // The program is ending: the reply is not worth reading.
        if (m_stop.stop_requested())
            return state;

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
            if (secureFailed)
                state.DownloadAddress = PlainReplyDownloadAddress(state.DownloadAddress, serviceHost);
            if (AnnouncesOtherVersion(state.AnnouncedVersion, AppVersion)
                && PopupAllowed(state.ShowUpdate, lastDate, today, countToday))
                state.NewVersionFound = true;
        }
    } catch (const std::exception &error) {
        state.RecordCheckError(DescribeError(error));
    }

    return state;
}

} // namespace peelmark
