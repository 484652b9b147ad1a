// peelmark-render: renders HTML documents for the browser-rendering method of
// peelmark, which starts it on first use and talks to it over stdin/stdout
// (see renderprotocol.h). It ends when its input ends: when peelmark closes
// the pipe, goes idle or ends itself; and it is killed when the program
// that started it ends, whatever way, even while a copy of the pipe lives on.
#include "render/helperenvironment.h"
#include "render/pipeserver.h"
#include "render/renderer.h"
#include "render/sandbox.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#if defined(PEELMARK_RENDER_TRY_ACTS)
// Only a test program of the sandbox defines this: it tries the acts the
// sandbox forbids and prints what happened. Release builds have no such mode.
int tryForbiddenActs(int argc, char **argv);
#endif

namespace {

using namespace peelmark::render;

// Turns a failed confinement from a refusal into a warning, for a system
// where the engine cannot run confined. Documented in the manual page.
constexpr const char *kAllowUnconfined = "PEELMARK_RENDER_ALLOW_UNCONFINED";
// The process id of the program that started the helper, as it set it.
constexpr const char *kParent = "PEELMARK_RENDER_PARENT";

// Asks the kernel to kill the helper when its parent ends, and tells whether
// the parent is still the one that started it: one that ended before the
// request was made sends no signal, and has left the helper to another
// parent (init, or the session's reaper of orphans). Without the program's
// word on its id, a parent that ended has left the helper to init at least.
bool followParent()
{
    const char *given = std::getenv(kParent);
    const pid_t started = given && *given ? pid_t(std::atol(given)) : ::getppid();
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        return false;
    // In namespaces of its own the parent is the namespaces' first process,
    // which ends with the program, and the whole namespace with it.
    if (std::getenv(kInNamespacesVariable.data()))
        return true;
    const pid_t parent = ::getppid();
    return parent == started && parent != 1;
}

// Keeps private copies of the protocol's pipes and points the standard
// descriptors elsewhere (stdin at /dev/null, stdout at stderr), so that
// nothing the engine or a library prints can mix with the answers, and the
// engine's own processes do not inherit the pipes.
void takePipes(int &in, int &out)
{
    in = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

// Says once on stderr which layers this system lacks, and decides whether
// documents may be rendered: the text of the refusal, or empty. A sandbox
// that renders without some of its layers leaves a `notice` for the user,
// which the program shows; the stderr lines go nowhere the user looks.
std::string judgeConfinement(const Sandbox &sandbox, const std::string &failure, std::string &notice)
{
    std::string missing;
    for (const std::string &layer : sandbox.missingLayers()) {
        std::fprintf(stderr, "peelmark-render: this system does not offer %s; rendering without it.\n",
                     layer.c_str());
        missing += (missing.empty() ? "" : ", ") + layer;
    }
    if (!failure.empty()) {
        const char *allow = std::getenv(kAllowUnconfined);
        if (!allow || std::string(allow) != "1") {
            std::fprintf(stderr, "peelmark-render: the sandbox could not be set up (%s).\n", failure.c_str());
            return "The browser engine cannot run in its sandbox (" + failure + ").";
        }
        std::fprintf(stderr, "peelmark-render: warning: the sandbox is incomplete (%s); rendering anyway as %s asks.\n",
                     failure.c_str(), kAllowUnconfined);
        notice = "The browser engine renders in an incomplete sandbox (" + failure + ") as " + kAllowUnconfined
            + " asks.";
    }
    if (!missing.empty())
        notice += (notice.empty() ? "The browser engine renders in a weaker sandbox: this" : " This")
            + std::string(" system does not offer ") + missing + ".";
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    if (!followParent())
        return 1;
    int in = -1;
    int out = -1;
    takePipes(in, out);
    if (in < 0 || out < 0)
        return 1;

    bool confineFiles = true;
    bool confineCalls = true;
#if defined(PEELMARK_RENDER_TRY_ACTS)
    const std::string mode = argc > 1 ? argv[1] : "";
    confineFiles = mode != "--unconfined" && mode != "--calls-only";
    confineCalls = mode != "--unconfined" && mode != "--files-only";
#endif
    // Before the engine starts a thread: see sandbox.h.
    Sandbox sandbox;
    if (confineFiles)
        sandbox.confineFilesAndNetwork();

    // The helper never shows a window and must work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareEngine();
    QGuiApplication app(argc, argv);
    Renderer renderer;
    if (confineCalls)
        sandbox.confineSystemCalls();
    std::string failure = sandbox.failure();
#if defined(PEELMARK_RENDER_TRY_ACTS)
    if (argc > 1 && std::string(argv[1]) == "--failed-sandbox")
        failure = "a layer failed, as the test asked";
    else if (argc > 1)
        return tryForbiddenActs(argc, argv);
#endif
    std::string notice;
    const std::string refusal = judgeConfinement(sandbox, failure, notice);

    // Documents are rendered one after the other on the main thread, which
    // the engine requires.
    PipeServer server(in, out, [&renderer, &refusal](const QByteArray &document) {
        Answer answer;
        if (!refusal.empty()) {
            answer.kind = kAnswerError;
            answer.payload = QByteArray::fromStdString(refusal);
            return answer;
        }
        try {
            answer.kind = kAnswerText;
            answer.payload = renderer.bodyText(document).toUtf8();
        } catch (const std::exception &error) {
            answer.kind = kAnswerError;
            answer.payload = error.what();
        }
        return answer;
    });
    if (!notice.empty() && !server.send({kAnswerNotice, QByteArray::fromStdString(notice)}))
        return 1;
    return app.exec();
}
