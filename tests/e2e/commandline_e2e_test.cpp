// Runs the built program as a script would, without a display: one conversion
// from the command line with the method and option of settings.ini beside it.
#include "strip/stripcommand.h"
#include "text/document.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include <elf.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace peelmark;

namespace {

// The page has no break after its last line, so the source pane holds
// exactly the file's text.
const QByteArray kPage = "  <p>Caf&eacute; &amp; cr\xc3\xa8me</p>\r\n\r\n\r\n   <div>two<br>lines</div>\t";

QByteArray ReadFile(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The 64-bit little-endian ELF object `whole` cut in the middle of the file
// range of its last loadable segment (the one that ends furthest into the
// file), or nothing when `whole` is not such an object. Cutting at half the
// file's size is not enough: in a build with large debug sections that cut
// falls among them, and the loader maps the library all the same.
QByteArray CutInLastLoadableSegment(const QByteArray &whole)
{
    const auto size = static_cast<unsigned long long>(whole.size());
    Elf64_Ehdr header;
    if (size < sizeof header)
        return {};
    std::memcpy(&header, whole.constData(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_phentsize != sizeof(Elf64_Phdr))
        return {};
    const unsigned long long headersEnd = header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr);
    if (headersEnd > size)
        return {};
    unsigned long long end = 0;
    unsigned long long cut = 0;
    for (unsigned index = 0; index < header.e_phnum; ++index) {
        Elf64_Phdr segment;
        std::memcpy(&segment, whole.constData() + header.e_phoff + index * sizeof(Elf64_Phdr), sizeof segment);
        if (segment.p_type != PT_LOAD || segment.p_filesz == 0)
            continue;
        if (segment.p_offset + segment.p_filesz > end) {
            end = segment.p_offset + segment.p_filesz;
            cut = segment.p_offset + segment.p_filesz / 2;
        }
    }
    // The cut must leave the program headers whole, so that it is the
    // segment that is found short.
    if (end == 0 || end > size || cut < headersEnd)
        return {};
    return whole.left(qsizetype(cut));
}

// Whether the process of /proc/<pid>/ `proc` is blocked in system call
// `number` (SYS_..., this machine's numbering).
bool InSystemCall(const QString &proc, long number)
{
    return ReadFile(proc + QStringLiteral("syscall")).startsWith(QByteArray(QByteArray::number(qlonglong(number)) + ' '));
}

QByteArray Convert(StripMethod method, bool ignoreWhitespaces)
{
    Document result;
    RunStripCommand(QString::fromUtf8(kPage), method, ignoreWhitespaces, DefaultStripConversions(), result);
    return result.text().toUtf8();
}

class CommandLineProgram : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        ASSERT_TRUE(root->isValid());
        // The program with its Languages folder in a folder of its own, so
        // that settings.ini beside it is the one it reads.
        const QDir dir(root->path());
        ASSERT_TRUE(dir.mkpath(QStringLiteral("app/Languages")));
        ASSERT_TRUE(dir.mkpath(QStringLiteral("home/.config")));
        ASSERT_TRUE(dir.mkpath(QStringLiteral("runtime")));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString exe = QStringLiteral(PEELMARK_EXE);
        program = dir.filePath(QStringLiteral("app/peelmark"));
        ASSERT_TRUE(QFile::copy(exe, program));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PEELMARK_RENDER_EXE), dir.filePath(QStringLiteral("app/peelmark-render"))));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PEELMARK_WINDOW_LIBRARY),
                                dir.filePath(QStringLiteral("app/")) + QFileInfo(QStringLiteral(PEELMARK_WINDOW_LIBRARY)).fileName()));
        QDirIterator languages(QFileInfo(exe).dir().filePath(QStringLiteral("Languages")), QDir::Files);
        while (languages.hasNext()) {
            const QString source = languages.next();
            QFile::copy(source, dir.filePath(QStringLiteral("app/Languages/")) + QFileInfo(source).fileName());
        }
        ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("app/settings.ini")), settings));
    }

    static void TearDownTestSuite()
    {
        delete root;
        root = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(WriteFile(work.filePath(QStringLiteral("page.html")), kPage));
    }

    struct Result {
        int exitCode = -1;
        QString errors;
        QByteArray printed; // what the program wrote to stdout
    };

    // `changes` sets variables of the environment, or removes them when the
    // value is null; `input` goes to the program's stdin.
    Result run(const QStringList &arguments, const QList<QPair<QString, QString>> &changes = {},
               const QByteArray &input = QByteArray()) const
    {
        QProcess process;
        process.setProcessEnvironment(environment(changes));
        process.setWorkingDirectory(work.path());
        process.start(program, arguments);
        process.write(input);
        process.closeWriteChannel();
        return finish(process);
    }

    // The program run with `arguments` on a terminal that `script`
    // (util-linux) makes; its record stays in the test's folder. What the
    // terminal showed comes back in `printed`.
    Result runOnATerminal(const QString &script, const QString &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(work.path());
        process.start(script, {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-c"),
                               QStringLiteral("'%1' %2").arg(program, arguments),
                               work.filePath(QStringLiteral("typescript"))});
        return finish(process);
    }

    static QProcessEnvironment environment(const QList<QPair<QString, QString>> &changes = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        const QDir dir(root->path());
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("home/.config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        // Any service request goes to a local port nobody listens on.
        env.insert(QStringLiteral("PEELMARK_SERVICE_HOST"), QStringLiteral("127.0.0.1:9"));
        // Whatever falls back to the temporary folder stays in the test's own.
        env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("runtime")));
        for (const auto &[name, value] : changes) {
            if (value.isNull())
                env.remove(name);
            else
                env.insert(name, value);
        }
        return env;
    }

    static Result finish(QProcess &process)
    {
        Result result;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the program did not end";
            return result;
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        result.exitCode = process.exitCode();
        result.errors = QString::fromLocal8Bit(process.readAllStandardError());
        result.printed = process.readAllStandardOutput();
        return result;
    }

    QString output() const { return work.filePath(QStringLiteral("page.txt")); }

    static inline QTemporaryDir *root = nullptr;
    static inline QString program;
    // UTF-8 with mark and CR LF, as the program itself writes the file.
    static inline const QByteArray settings =
        "\xef\xbb\xbf[Settings]\r\nStripMethod=StringBuilder\r\nIgnoreWhitespaces=OFF\r\n";
    QTemporaryDir work;
};

// Without a display a conversion loads no window library at all (no Qt Gui,
// Widgets or QScintilla), nor the browser engine or the HTTP client: they
// would cost a small conversion most of its time. Seen while the program
// waits for its input.
TEST_F(CommandLineProgram, ConvertsWithoutAnyWindowLibrary)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(work.path());
    process.start(program, {QStringLiteral("-input"), QStringLiteral("/dev/stdin"), QStringLiteral("-output"),
                            QStringLiteral("page.txt")});
    ASSERT_TRUE(process.waitForStarted());
    const QString proc = QStringLiteral("/proc/%1/").arg(process.processId());
    // Blocked in read on the pipe: the program has started and waits.
    bool waiting = false;
    for (int i = 0; i < 600 && !waiting; ++i) {
        waiting = InSystemCall(proc, SYS_read);
        if (!waiting)
            QThread::msleep(20);
    }
    const QByteArray maps = ReadFile(proc + QStringLiteral("maps"));
    process.write(kPage);
    process.closeWriteChannel();
    const Result result = finish(process);

    ASSERT_TRUE(waiting) << "the program never waited for its input";
    const QByteArray windowLibrary = QFile::encodeName(QFileInfo(QStringLiteral(PEELMARK_WINDOW_LIBRARY)).fileName());
    for (const QByteArray &library : {QByteArray("libQt6Gui"), QByteArray("libQt6Widgets"), QByteArray("qscintilla"), windowLibrary})
        EXPECT_FALSE(maps.contains(library)) << library.constData() << "\n" << maps.constData();
    EXPECT_TRUE(maps.contains("libQt6Core")) << maps.constData();
    EXPECT_FALSE(maps.contains("libQt6WebEngine")) << maps.constData();
    EXPECT_FALSE(maps.contains("libcurl")) << maps.constData();
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_FALSE(ReadFile(output()).isEmpty());
}

TEST_F(CommandLineProgram, ConvertsWithTheSettingsBesideIt)
{
    const QByteArray expected = Convert(StripMethod::StringBuilder, false);
    // The page tells the settings apart from the defaults.
    ASSERT_NE(expected, Convert(StripMethod::Regex, true));
    ASSERT_TRUE(expected.endsWith("\r\n"));

    const Result result = run({QStringLiteral("-input"), QStringLiteral("page.html"), QStringLiteral("-output"),
                               QStringLiteral("page.txt")});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(ReadFile(output()), expected);
    EXPECT_FALSE(ReadFile(output()).startsWith("\xef\xbb\xbf"));
    // A conversion writes no setting.
    EXPECT_EQ(ReadFile(QDir(root->path()).filePath(QStringLiteral("app/settings.ini"))), settings);
}

// Settings that cannot be read are the user's all the same: the run says why,
// converts with the defaults and leaves the file as it was.
TEST_F(CommandLineProgram, UnreadableSettingsAreKeptAndTheRunUsesTheDefaults)
{
    const QString settingsFile = QDir(root->path()).filePath(QStringLiteral("app/settings.ini"));
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(settingsFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        WriteFile(settingsFile, settings);
    });
    const QByteArray large = settings + QByteArray("; padding\r\n").repeated(200 * 1024);
    const struct {
        const char *why;
        QByteArray bytes;
        bool unreadable;
        const char *reason;
    } cases[] = {
        {"far larger than any settings file", large, false, "larger than 1 MiB"},
        {"no permission to read it", settings, true, "Permission denied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(WriteFile(settingsFile, c.bytes));
        if (c.unreadable) {
            QFile::setPermissions(settingsFile, QFileDevice::WriteOwner);
            if (::geteuid() == 0)
                continue; // root reads it anyway
        }
        QFile::remove(output());
        const Result result = run({QStringLiteral("-input"), QStringLiteral("page.html"), QStringLiteral("-output"),
                                   QStringLiteral("page.txt")});
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        EXPECT_TRUE(result.errors.contains(QLatin1String("settings.ini"))
                    && result.errors.contains(QLatin1String(c.reason))
                    && result.errors.contains(QLatin1String("default settings")))
            << result.errors.toStdString();
        EXPECT_EQ(result.errors.count(u'\n'), 1) << "one line";
        EXPECT_EQ(ReadFile(output()), Convert(StripMethod::Regex, true)) << "the defaults";
        QFile::setPermissions(settingsFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(ReadFile(settingsFile), c.bytes) << "kept as it was";
    }
}

TEST_F(CommandLineProgram, EndsWithAnErrorStatusInsteadOfADialog)
{
    const struct {
        const char *why;
        QStringList arguments;
        int exitCode;
        const char *message;
    } cases[] = {
        {"missing input file", {QStringLiteral("-input"), QStringLiteral("missing.html"), QStringLiteral("-output"),
                                QStringLiteral("page.txt")}, 1, "missing.html"},
        {"output before input", {QStringLiteral("-output"), QStringLiteral("page.txt"), QStringLiteral("-input"),
                                 QStringLiteral("page.html")}, 2, "Invalid Command Line Arguments!"},
        {"no arguments at all", {}, 2, "Usage:"},
        {"a page the browser engine refuses (the helper replaced after its error)",
         {QStringLiteral("-method"), QStringLiteral("browser"), QStringLiteral("-input"), QStringLiteral("nested.html"),
          QStringLiteral("-output"), QStringLiteral("page.txt")},
         1, "The document nests its elements too deeply for the browser engine (200000 open one inside another)."},
    };
    ASSERT_TRUE(WriteFile(work.filePath(QStringLiteral("nested.html")), QByteArray("<div>").repeated(200000)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const Result result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(result.errors.contains(QLatin1String(c.message))) << result.errors.toStdString();
        if (c.exitCode == 1) {
            EXPECT_EQ(result.errors.count(u'\n'), 1) << "the error alone: " << result.errors.toStdString();
        }
        EXPECT_FALSE(QFile::exists(output()));
    }
}

// The command line converts the files it names and no other: a path that
// holds a keyword, a path with blanks, a path whose bytes the program cannot
// take, an output that is the input itself.
TEST_F(CommandLineProgram, ConvertsOnlyTheFilesItWasGiven)
{
    const QByteArray expected = Convert(StripMethod::StringBuilder, false);
    const QDir dir(work.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("e/x-output")));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("e/x-output/page.html")), kPage));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("my page.html")), kPage));
    ASSERT_EQ(::symlink("page.html", QFile::encodeName(dir.filePath(QStringLiteral("link.txt"))).constData()), 0);

    const QString input = QStringLiteral("-input");
    const QString outputKeyword = QStringLiteral("-output");
    const struct {
        const char *why;
        QStringList arguments;
        int exitCode;
        const char *written; // the file that must hold the text, or null
    } cases[] = {
        {"a path that holds \"-output\"",
         {input, QStringLiteral("e/x-output/page.html"), outputKeyword, QStringLiteral("e/result.txt")}, 0,
         "e/result.txt"},
        {"a quoted path with a blank", {input, QStringLiteral("my page.html"), outputKeyword, QStringLiteral("my a.txt")},
         0, "my a.txt"},
        {"an unquoted path with a blank",
         {input, QStringLiteral("my"), QStringLiteral("page.html"), outputKeyword, QStringLiteral("my"),
          QStringLiteral("b.txt")},
         0, "my b.txt"},
        {"the whole line in one argument", {QStringLiteral("-input page.html -output one.txt")}, 0, "one.txt"},
        {"the output is the input", {input, QStringLiteral("page.html"), outputKeyword, QStringLiteral("page.html")},
         1, nullptr},
        {"the output is a link to the input",
         {input, QStringLiteral("page.html"), outputKeyword, QStringLiteral("link.txt")}, 1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const Result result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.errors.toStdString();
        if (c.written)
            EXPECT_EQ(ReadFile(dir.filePath(QString::fromUtf8(c.written))), expected);
        else
            EXPECT_TRUE(result.errors.contains(QLatin1String("is the input file"))) << result.errors.toStdString();
        EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("page.html"))), kPage) << "the input is never written";
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("link.txt"))).isSymLink());
    }
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 7)
        << "nothing stray: " << QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u", ").toStdString();

    // Bytes that are not UTF-8 would decode to the names of other files.
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("a\uFFFD.html")), kPage));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("o\uFFFD.txt")), "kept"));
    QProcess shell;
    shell.setProcessEnvironment(environment());
    shell.setWorkingDirectory(work.path());
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("exec \"$0\" -input \"$(printf 'a\\377.html')\" -output \"$(printf 'o\\376.txt')\""),
                 program});
    const Result bytes = finish(shell);
    EXPECT_EQ(bytes.exitCode, 2);
    EXPECT_TRUE(bytes.errors.contains(QLatin1String("a\\xFF.html"))) << bytes.errors.toStdString();
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("o\uFFFD.txt"))), "kept");

    const Result help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.printed.startsWith("Usage:")) << help.printed.constData();
    const Result version = run({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Peelmark \\d+\\.\\d+\n$")).match(QString::fromUtf8(version.printed)).hasMatch())
        << version.printed.constData();
}

// A German user whose language file was damaged: the window's start-up
// reports it and goes on, so a run without a display still ends.
TEST_F(CommandLineProgram, ADamagedLanguageFileNeverHoldsTheProgram)
{
    const QString language = QDir(root->path()).filePath(QStringLiteral("app/Languages/German.lang.txt"));
    const QByteArray kept = ReadFile(language);
    ASSERT_FALSE(kept.isEmpty());
    const QList<QPair<QString, QString>> german{{QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8")},
                                                {QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8")}};
    const struct {
        const char *why;
        QStringList arguments;
        QList<QPair<QString, QString>> extra;
        int exitCode;
    } cases[] = {
        {"no display, no arguments: the usage", {}, {}, 2},
        {"a display that does not answer, a file pair: converted",
         {QStringLiteral("-input"), QStringLiteral("page.html"), QStringLiteral("-output"), QStringLiteral("page.txt")},
         {{QStringLiteral("DISPLAY"), QStringLiteral(":97")}}, 0},
    };
    // A stray byte, and a file of valid lines far larger than any language
    // file: refused before it is read.
    for (const QByteArray &damaged : {QByteArray("[Texts]\nYes=Ja\xff\xfe\n"),
                                       QByteArray("{Yes}Ja\r\n").repeated(300 * 1024)}) {
        ASSERT_TRUE(WriteFile(language, damaged));
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.why) + (damaged.size() > 1000 ? ", too large" : ", malformed"));
            QFile::remove(output());
            const Result result = run(c.arguments, german + c.extra);
            EXPECT_EQ(result.exitCode, c.exitCode) << result.errors.toStdString();
            EXPECT_TRUE(result.errors.contains(QLatin1String("German.lang.txt"))) << result.errors.toStdString();
        }
        EXPECT_FALSE(ReadFile(output()).isEmpty());
    }
    ASSERT_TRUE(WriteFile(language, kept));
}

TEST_F(CommandLineProgram, ConvertsFromAPipeToAPipe)
{
    // Windows-1252 bytes: the load decodes them a second time from the one
    // read of the pipe.
    const QByteArray page = "<p>Caf\xE9 \x80 cr\xE8me</p>";
    const Result result = run({QStringLiteral("-input"), QStringLiteral("/dev/stdin"), QStringLiteral("-output"),
                               QStringLiteral("/dev/stdout")},
                              {}, page);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(result.printed, "Caf\xC3\xA9 \xE2\x82\xAC cr\xC3\xA8me\r\n");
}

TEST_F(CommandLineProgram, AnInputOverTheLimitFailsWithoutBeingRead)
{
    // Sparse: it takes no room on the disk, and is refused by its size.
    QFile huge(work.filePath(QStringLiteral("huge.html")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize((qint64(2) << 30) + 1));
    huge.close();
    const Result result = run({QStringLiteral("-input"), QStringLiteral("huge.html"), QStringLiteral("-output"),
                               QStringLiteral("page.txt")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.contains(QLatin1String("the most this program reads"))) << result.errors.toStdString();
    EXPECT_FALSE(QFile::exists(output()));
}

// A display that does not answer, or no runtime folder, is no failure: the
// conversion runs as without a display and prints nothing at all.
TEST_F(CommandLineProgram, ConvertsQuietlyWhateverTheEnvironment)
{
    // A display number that no server uses on this machine.
    int display = 99;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)))
        ++display;
    const QString none; // removes the variable
    const struct {
        const char *why;
        QList<QPair<QString, QString>> changes;
    } cases[] = {
        {"no display at all", {}},
        {"a dead X display", {{QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display)}}},
        {"a Wayland display without compositor", {{QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("peelmark-none")}}},
        {"no XDG_RUNTIME_DIR", {{QStringLiteral("XDG_RUNTIME_DIR"), none}}},
    };
    const QByteArray expected = Convert(StripMethod::StringBuilder, false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        QFile::remove(output());
        const Result result = run({QStringLiteral("-input"), QStringLiteral("page.html"), QStringLiteral("-output"),
                                   QStringLiteral("page.txt")},
                                  c.changes);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.errors, QString());
        EXPECT_EQ(result.printed, QByteArray());
        EXPECT_EQ(ReadFile(output()), expected);
    }
}

// Qt's own options (-reverse, -style...) are part of the argument line like
// any other argument: here of the output name.
TEST_F(CommandLineProgram, QtOptionsStayInTheArgumentLine)
{
    const Result result = run({QStringLiteral("-input"), QStringLiteral("page.html"), QStringLiteral("-output"),
                               QStringLiteral("page.txt"), QStringLiteral("-reverse")});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("page.txt -reverse"))));
    EXPECT_FALSE(QFile::exists(output()));
}

// A standard input that was closed is no input: nothing of the program's
// own (its lock file) stands in its place.
TEST_F(CommandLineProgram, AClosedStandardInputIsAnError)
{
    const struct {
        const char *command;
        int exitCode;
        const char *error; // empty: the page converted
    } cases[] = {
        {"exec \"$0\" -input /dev/stdin -output o.txt <&-", 1, "\"/dev/stdin\": standard input is closed."},
        {"exec \"$0\" -input /dev/fd/0 -output o.txt <&-", 1, "\"/dev/fd/0\": standard input is closed."},
        // No file the run opens takes the place of a closed stream.
        {"exec \"$0\" -input page.html -output o.txt <&- >&- 2>&-", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        QFile::remove(work.filePath(QStringLiteral("o.txt")));
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(work.path());
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(c.command), program});
        const Result result = finish(process);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.errors.toStdString();
        EXPECT_TRUE(result.errors.contains(QLatin1String(c.error))) << result.errors.toStdString();
        if (c.exitCode == 0) {
            EXPECT_EQ(ReadFile(work.filePath(QStringLiteral("o.txt"))), Convert(StripMethod::StringBuilder, false));
        } else {
            EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("o.txt"))));
        }
    }
}

// A page of markup alone leaves every method blank, so the fallbacks reach
// the browser method and its helper; the run still prints nothing.
TEST_F(CommandLineProgram, BrowserFallbackRunsTheHelperQuietly)
{
    ASSERT_TRUE(WriteFile(work.filePath(QStringLiteral("blank.html")), "<p> <br> </p>\n"));
    const Result result = run({QStringLiteral("-input"), QStringLiteral("blank.html"), QStringLiteral("-output"),
                               QStringLiteral("page.txt")});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(result.errors, QString());
    EXPECT_EQ(result.printed, QByteArray());
    EXPECT_TRUE(QFile::exists(output()));
    EXPECT_EQ(ReadFile(output()).trimmed(), QByteArray()) << "blank lines at most";
}

// The running rendering helper is confined: a seccomp filter in place and no
// new privileges. Its output goes to a FIFO nobody reads yet, so the program
// waits, with its warm helper, until the test has looked.
TEST_F(CommandLineProgram, TheRenderingHelperRunsConfined)
{
    ASSERT_TRUE(WriteFile(work.filePath(QStringLiteral("blank.html")), "<p> </p>"));
    const QString fifo = work.filePath(QStringLiteral("out.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(work.path());
    process.start(program, {QStringLiteral("-input"), QStringLiteral("blank.html"), QStringLiteral("-output"), fifo});
    ASSERT_TRUE(process.waitForStarted());
    const QString proc = QStringLiteral("/proc/%1/").arg(process.processId());
    // Waiting to open the FIFO: the conversion, the helper's included, is done.
    // Seen twice in a row, so that a quick openat of another file does not count.
    const auto inFifoOpen = [&proc] {
        return ReadFile(proc + QStringLiteral("wchan")) == "wait_for_partner"
            || InSystemCall(proc, SYS_openat);
    };
    bool waiting = false;
    for (int i = 0, seen = 0; i < 3000 && !waiting && process.state() == QProcess::Running; ++i) {
        seen = inFifoOpen() ? seen + 1 : 0;
        waiting = seen >= 2;
        if (!waiting)
            QThread::msleep(20);
    }
    QByteArray status;
    // stat: pid (comm) state ppid ...
    const auto parentOf = [](const QByteArray &pid) {
        const QByteArray stat = ReadFile(QStringLiteral("/proc/") + QString::fromLatin1(pid) + QStringLiteral("/stat"));
        const qsizetype close = stat.lastIndexOf(')');
        return close > 0 ? stat.mid(close + 2).split(' ').value(1) : QByteArray();
    };
    const QByteArray programId = QByteArray::number(process.processId());
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString dir = processes.next();
        const QByteArray self = QFileInfo(dir).fileName().toLatin1();
        // The helper, not the clean-up process it forks.
        if (!ReadFile(dir + QStringLiteral("/stat")).contains("(peelmark-render)")
            || ReadFile(QStringLiteral("/proc/") + QString::fromLatin1(parentOf(self)) + QStringLiteral("/stat"))
                   .contains("(peelmark-render)"))
            continue;
        // The program's, directly or below the launcher of its namespaces.
        QByteArray ancestor = self;
        for (int depth = 0; depth < 4 && !ancestor.isEmpty() && ancestor != programId; ++depth)
            ancestor = parentOf(ancestor);
        if (ancestor == programId)
            status = ReadFile(dir + QStringLiteral("/status"));
    }
    QFile reader(fifo);
    const bool opened = reader.open(QIODevice::ReadOnly);
    if (opened)
        reader.readAll();
    const Result result = finish(process);

    ASSERT_TRUE(waiting) << "the program never reached its output: " << result.errors.toStdString();
    ASSERT_FALSE(status.isEmpty()) << "no rendering helper runs";
    EXPECT_TRUE(status.contains("\nSeccomp:\t2\n")) << status.constData();
    EXPECT_TRUE(status.contains("\nNoNewPrivs:\t1\n")) << status.constData();
    EXPECT_TRUE(opened);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
}

// The processes the program starts get the environment it was given, also
// after a large input: no heap tunables or markers of its own. The page is
// blank for the other methods, so its conversion starts the rendering helper,
// here a script that records its environment and stops.
TEST_F(CommandLineProgram, TheHelperGetsTheCallersEnvironment)
{
    const QString helper = QDir(root->path()).filePath(QStringLiteral("app/peelmark-render"));
    const QString saved = helper + QStringLiteral(".real");
    ASSERT_TRUE(QFile::rename(helper, saved));
    // The helper sees no file of the test's to write to: it answers with its
    // environment, which becomes the output.
    ASSERT_TRUE(WriteFile(helper, "#!/bin/sh\n"
                                  "record=$(mktemp)\n"
                                  "env > \"$record\"\n"
                                  "n=$(wc -c < \"$record\")\n"
                                  "printf T\n"
                                  "for i in 0 1 2 3 4 5 6 7; do printf \"\\\\$(printf %03o $(( (n >> (8 * i)) & 255 )))\"; done\n"
                                  "cat \"$record\"\n"
                                  "exec cat >/dev/null\n"));
    QFile::setPermissions(helper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QByteArray blank;
    while (blank.size() < 5 * 1024 * 1024)
        blank += "<p> </p>\n";
    ASSERT_TRUE(WriteFile(work.filePath(QStringLiteral("blank.html")), blank));
    const Result result = run({QStringLiteral("-input"), QStringLiteral("blank.html"), QStringLiteral("-output"),
                               QStringLiteral("page.txt")},
                              {{QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.check=0")}});
    QFile::remove(helper);
    QFile::rename(saved, helper);

    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QByteArray environment = ReadFile(output());
    ASSERT_FALSE(environment.isEmpty()) << "the helper did not run";
    EXPECT_FALSE(environment.contains("PEELMARK_SAVED")) << environment.constData();
    EXPECT_TRUE(environment.contains("GLIBC_TUNABLES=glibc.malloc.check=0\r\n")) << environment.constData();
    EXPECT_FALSE(environment.contains("hugetlb")) << environment.constData();
}

// Choices for one run override settings.ini (StringBuilder, whitespace kept)
// and are never saved. The window road (a display that does not answer)
// writes the same bytes as the road without the window.
TEST_F(CommandLineProgram, PerRunChoicesOverrideTheSettingsAndAreNotSaved)
{
    int display = 99;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)))
        ++display;
    const QList<QPair<QString, QString>> deadDisplay = {{QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display)}};
    const struct {
        QStringList options;
        StripMethod method;
        bool ignore;
        const char *why;
    } cases[] = {
        {{QStringLiteral("-method"), QStringLiteral("regex")}, StripMethod::Regex, false, "regex, stored option kept"},
        {{QStringLiteral("-method"), QStringLiteral("stringbuilder"), QStringLiteral("-ignore-whitespaces"),
          QStringLiteral("on")}, StripMethod::StringBuilder, true, "whitespace option on"},
        {{QStringLiteral("-method"), QStringLiteral("minify")}, StripMethod::HTMLMinify, false, "minify"},
        {{QStringLiteral("-ignore-whitespaces"), QStringLiteral("off")}, StripMethod::StringBuilder, false,
         "the stored method with an option"},
    };
    const QString settingsFile = QDir(root->path()).filePath(QStringLiteral("app/settings.ini"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const QByteArray expected = Convert(c.method, c.ignore);
        const QStringList arguments = c.options + QStringList{QStringLiteral("-input"), QStringLiteral("page.html"),
                                                              QStringLiteral("-output"), QStringLiteral("page.txt")};
        for (const auto &environmentChanges : {QList<QPair<QString, QString>>(), deadDisplay}) {
            QFile::remove(output());
            const Result result = run(arguments, environmentChanges);
            EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
            EXPECT_EQ(result.errors, QString());
            EXPECT_EQ(ReadFile(output()), expected);
        }
        EXPECT_EQ(ReadFile(settingsFile), settings);
    }
    // The browser method, through the real helper, on the road without the
    // window: rendered text, not the markup.
    QFile::remove(output());
    const Result browser = run({QStringLiteral("-method"), QStringLiteral("browser"), QStringLiteral("-input"),
                                QStringLiteral("page.html"), QStringLiteral("-output"), QStringLiteral("page.txt")});
    EXPECT_EQ(browser.exitCode, 0) << browser.errors.toStdString();
    EXPECT_TRUE(ReadFile(output()).contains("two")) << ReadFile(output()).constData();
    EXPECT_FALSE(ReadFile(output()).contains("<div>"));
    EXPECT_EQ(ReadFile(settingsFile), settings);
}

TEST_F(CommandLineProgram, AnUnknownOptionShowsTheUsage)
{
    const struct {
        QStringList options;
        const char *why;
    } cases[] = {
        {{QStringLiteral("-methods"), QStringLiteral("regex")}, "unknown option"},
        {{QStringLiteral("-method"), QStringLiteral("lynx")}, "unknown method"},
        {{QStringLiteral("-ignore-whitespaces"), QStringLiteral("ON")}, "values are lower case"},
        {{QStringLiteral("-jobs"), QStringLiteral("-1")}, "no such number of jobs"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        for (const auto &environmentChanges :
             {QList<QPair<QString, QString>>(), {{QStringLiteral("DISPLAY"), QStringLiteral(":0")}}}) {
            const Result result = run(c.options + QStringList{QStringLiteral("-input"), QStringLiteral("page.html"),
                                                              QStringLiteral("-output"), QStringLiteral("page.txt")},
                                      environmentChanges);
            EXPECT_EQ(result.exitCode, 2);
            EXPECT_TRUE(result.errors.contains(QLatin1String("Usage:"))) << result.errors.toStdString();
            EXPECT_FALSE(QFile::exists(output()));
        }
    }
}

// A whole folder, as a script converts an archive of pages.
TEST_F(CommandLineProgram, ConvertsAFolderLikeTheSingleFileRoad)
{
    const QDir dir(work.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("in/sub/.hidden")));
    const QByteArray other = "<h1>Other &lt;page&gt;</h1><p>text</p>";
    const struct {
        const char *name;
        QByteArray bytes;
    } files[] = {
        {"in/a.html", kPage}, {"in/a.htm", other}, {"in/sub/PAGE.HTM", other}, {"in/sub/.hidden/x.html", kPage},
        {"in/.dot.html", other}, {"in/readme.txt", "not html"},
    };
    for (const auto &f : files)
        ASSERT_TRUE(WriteFile(dir.filePath(QLatin1String(f.name)), f.bytes));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("in")), dir.filePath(QStringLiteral("in/sub/loop"))));
    // A link that leads nowhere: its file cannot be read, the rest converts.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.html")), dir.filePath(QStringLiteral("in/broken.html"))));
    // An old output is replaced; an output place that is a link to an input
    // or a hard link of one is replaced, never written through.
    ASSERT_TRUE(dir.mkpath(QStringLiteral("out/sub")));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("out/a.txt")), "old text"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("in/sub/PAGE.HTM")), dir.filePath(QStringLiteral("out/sub/PAGE.txt"))));
    ASSERT_EQ(::link(QFile::encodeName(dir.filePath(QStringLiteral("in/.dot.html"))).constData(),
                     QFile::encodeName(dir.filePath(QStringLiteral("out/.dot.txt"))).constData()), 0);

    const Result result = run({QStringLiteral("-jobs"), QStringLiteral("2"), QStringLiteral("-input"),
                               QStringLiteral("in"), QStringLiteral("-output"), QStringLiteral("out")});
    EXPECT_EQ(result.exitCode, 1) << "one file failed";
    const QStringList lines = result.errors.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << result.errors.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("in/broken.html: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QLatin1String("1 failed"))) << "summary last: " << lines[1].toStdString();

    // Each output is what the single-file road writes for its input.
    const QByteArray page = Convert(StripMethod::StringBuilder, false);
    Document otherResult;
    RunStripCommand(QString::fromUtf8(other), StripMethod::StringBuilder, false, DefaultStripConversions(), otherResult);
    const QByteArray otherText = otherResult.text().toUtf8();
    const struct {
        const char *output;
        QByteArray text;
        const char *why;
    } outputs[] = {
        {"out/sub/PAGE.txt", otherText, "capital extension, sub-folder mirrored, a link replaced"},
        {"out/sub/.hidden/x.txt", page, "hidden folder, created"},
        {"out/.dot.txt", otherText, "hidden file, a hard link replaced"},
    };
    for (const auto &o : outputs)
        EXPECT_EQ(ReadFile(dir.filePath(QLatin1String(o.output))), o.text) << o.why;
    // a.html and a.htm want one name: the first the walk finds gets it (the
    // old file replaced), the later one the next number.
    QByteArrayList pair = {ReadFile(dir.filePath(QStringLiteral("out/a.txt"))),
                           ReadFile(dir.filePath(QStringLiteral("out/a (2).txt")))};
    std::sort(pair.begin(), pair.end());
    QByteArrayList expectedPair = {page, otherText};
    std::sort(expectedPair.begin(), expectedPair.end());
    EXPECT_EQ(pair, expectedPair);
    EXPECT_FALSE(QFileInfo(dir.filePath(QStringLiteral("out/sub/PAGE.txt"))).isSymLink());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out/readme.txt")))) << "not an HTML file";
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out/sub/loop")))) << "the loop was not followed";
    // The inputs are untouched.
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("in/sub/PAGE.HTM"))), other);
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("in/.dot.html"))), other);

    // The same run with nothing failing: silent, status 0, into a folder
    // that does not exist yet, with a display named (a folder never opens a
    // window).
    QFile::remove(dir.filePath(QStringLiteral("in/broken.html")));
    const Result clean = run({QStringLiteral("-input"), QStringLiteral("in"), QStringLiteral("-output"),
                              QStringLiteral("new/deep/out")},
                             {{QStringLiteral("DISPLAY"), QStringLiteral(":0")}});
    EXPECT_EQ(clean.exitCode, 0) << clean.errors.toStdString();
    EXPECT_EQ(clean.errors, QString());
    EXPECT_EQ(clean.printed, QByteArray());
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("new/deep/out/sub/.hidden/x.txt"))), page);
}

// Output folders that lead elsewhere are refused, and an output that is a
// file stops the run before anything is written.
TEST_F(CommandLineProgram, AFolderRunWritesNothingOutsideItsOutput)
{
    const QDir dir(work.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("in/sub")));
    ASSERT_TRUE(dir.mkpath(QStringLiteral("elsewhere")));
    ASSERT_TRUE(dir.mkpath(QStringLiteral("out")));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("in/sub/p.html")), kPage));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("in/q.html")), kPage));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), dir.filePath(QStringLiteral("out/sub"))));

    const Result result = run({QStringLiteral("-input"), QStringLiteral("in"), QStringLiteral("-output"),
                               QStringLiteral("out")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.contains(QLatin1String("in/sub/p.html: "))) << result.errors.toStdString();
    EXPECT_TRUE(dir.entryList({}, QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).contains(QStringLiteral("elsewhere")));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("elsewhere"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_FALSE(ReadFile(dir.filePath(QStringLiteral("out/q.txt"))).isEmpty()) << "the other file converted";

    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("file-out")), "x"));
    const Result onFile = run({QStringLiteral("-input"), QStringLiteral("in"), QStringLiteral("-output"),
                               QStringLiteral("file-out")});
    EXPECT_EQ(onFile.exitCode, 1);
    EXPECT_TRUE(onFile.errors.contains(QLatin1String("not a folder"))) << onFile.errors.toStdString();
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("file-out"))), "x");
}

// Every file of the input folder is converted or named on stderr: a name
// with a line break is a legal name and is converted; one whose bytes are no
// file name the program can hold, and a folder deeper than a path can reach,
// are each one line, and the run ends with status 1.
TEST_F(CommandLineProgram, AFolderRunAccountsForEveryFile)
{
    const QDir dir(work.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("in")));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("in/good.html")), kPage));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("in/two\nlines.html")), kPage));
    const QByteArray in = QFile::encodeName(dir.filePath(QStringLiteral("in")));
    ASSERT_EQ(::close(::creat(QByteArray(in + "/bad\xff.html").constData(), 0600)), 0);
    ASSERT_EQ(::mkdir(QByteArray(in + "/sub\xfe").constData(), 0700), 0);
    ASSERT_EQ(::close(::creat(QByteArray(in + "/sub\xfe/inside.html").constData(), 0600)), 0);
    // A chain of folders longer than any path the system takes, made one
    // level at a time from the folder above.
    int folder = ::open(in.constData(), O_RDONLY | O_DIRECTORY);
    const QByteArray longName(200, 'd');
    for (int level = 0; level < 25 && folder >= 0; ++level) {
        ASSERT_EQ(::mkdirat(folder, longName.constData(), 0700), 0);
        const int next = ::openat(folder, longName.constData(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
    }
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::close(::openat(folder, "deep.html", O_WRONLY | O_CREAT, 0600)), 0);
    ::close(folder);

    const Result result = run({QStringLiteral("-input"), QStringLiteral("in"), QStringLiteral("-output"),
                               QStringLiteral("out")});
    EXPECT_EQ(result.exitCode, 1) << result.errors.toStdString();
    const QStringList lines = result.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const struct {
        const char *why;
        QString start;
    } reported[] = {
        {"undecodable file name", QStringLiteral("in/bad\uFFFD.html: ")},
        {"undecodable folder name", QStringLiteral("in/sub\uFFFD: ")},
        {"a folder no path reaches", QStringLiteral("in/") + QLatin1String(longName) + QLatin1Char('/')},
    };
    for (const auto &r : reported) {
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.startsWith(r.start); });
        EXPECT_TRUE(found) << r.why << ": " << result.errors.toStdString();
    }
    EXPECT_FALSE(result.errors.contains(QLatin1String("good.html"))) << result.errors.toStdString();
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("out/good.txt"))), ReadFile(dir.filePath(QStringLiteral("out/two\nlines.txt"))))
        << "the name with a line break converted like any other";
    EXPECT_FALSE(ReadFile(dir.filePath(QStringLiteral("out/good.txt"))).isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out/bad\uFFFD.txt")))) << "never another file";
}

// On a terminal stderr tells how the run went: the progress line while it
// goes on and a summary at the end, also when all went well. The terminal is
// one that `script` makes; its record stays in the test's folder.
TEST_F(CommandLineProgram, AFolderRunOnATerminalEndsWithASummary)
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "script (util-linux) is not installed";
    const QDir dir(work.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("in")));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("in/p%1.html").arg(i)), kPage));
    const Result result = runOnATerminal(script, QStringLiteral("-input in -output out"));
    EXPECT_EQ(result.exitCode, 0) << result.printed.constData();
    EXPECT_TRUE(result.printed.contains("Converted 3 files in ")) << result.printed.constData();
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("out/p2.txt"))), Convert(StripMethod::StringBuilder, false));
}

// The progress line is redrawn in place at most ten times a second. The
// browser method's engine start keeps the run long enough to watch.
TEST_F(CommandLineProgram, TheProgressLineIsRedrawnAtMostTenTimesASecond)
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "script (util-linux) is not installed";
    const QDir dir(work.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("in")));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("in/p%1.html").arg(i)), kPage));
    QElapsedTimer clock;
    clock.start();
    const Result result = runOnATerminal(script, QStringLiteral("-method browser -jobs 1 -input in -output out"));
    const double seconds = clock.elapsed() / 1000.0;
    EXPECT_EQ(result.exitCode, 0) << result.printed.constData();
    static const QRegularExpression redraw(QStringLiteral("\\r\\d+/6 files, [0-9.]+ MB/s\\x1b\\[K"));
    qsizetype redraws = 0;
    for (auto matches = redraw.globalMatch(QString::fromUtf8(result.printed)); matches.hasNext(); matches.next())
        ++redraws;
    EXPECT_LE(redraws, qsizetype(seconds * 10) + 1) << seconds << " s";
    if (seconds >= 0.5) {
        EXPECT_GE(redraws, 1) << "no progress line in " << seconds << " s";
    }
    EXPECT_TRUE(result.printed.contains("Converted 6 files in ")) << result.printed.constData();
}

// With the browser method each job renders through a helper of its own; the
// texts are those of single conversions.
TEST_F(CommandLineProgram, AFolderRunWithTheBrowserMethodMatchesSingleConversions)
{
    const QDir dir(work.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("in")));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("in/p%1.html").arg(i)),
                              QStringLiteral("<div>page %1<br>two</div><script>document.write('x')</script>")
                                  .arg(i).toUtf8()));
    const QStringList browser = {QStringLiteral("-method"), QStringLiteral("browser")};
    const Result folder = run(browser + QStringList{QStringLiteral("-jobs"), QStringLiteral("2"),
                                                    QStringLiteral("-input"), QStringLiteral("in"),
                                                    QStringLiteral("-output"), QStringLiteral("out")});
    EXPECT_EQ(folder.exitCode, 0) << folder.errors.toStdString();
    for (int i = 0; i < 4; ++i) {
        const QString page = QStringLiteral("in/p%1.html").arg(i);
        const Result single = run(browser + QStringList{QStringLiteral("-input"), page, QStringLiteral("-output"),
                                                        QStringLiteral("single.txt")});
        EXPECT_EQ(single.exitCode, 0) << single.errors.toStdString();
        const QByteArray text = ReadFile(dir.filePath(QStringLiteral("out/p%1.txt").arg(i)));
        EXPECT_EQ(text, ReadFile(output().replace(QStringLiteral("page.txt"), QStringLiteral("single.txt"))));
        EXPECT_TRUE(text.startsWith(QStringLiteral("page %1\r\ntwo").arg(i).toUtf8())) << text.constData();
    }
}

} // namespace

namespace {

// The shell's own redirection around the program: the text comes between
// what the shell wrote before and after it.
TEST_F(CommandLineProgram, StdoutKeepsItsPlaceInARedirection)
{
    const QByteArray expected = Convert(StripMethod::StringBuilder, false);
    QProcess shell;
    shell.setProcessEnvironment(environment());
    shell.setWorkingDirectory(work.path());
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("{ echo A; \"$0\" -input page.html -output /dev/stdout; echo B; } > f"), program});
    const Result result = finish(shell);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(ReadFile(work.filePath(QStringLiteral("f"))), "A\n" + expected + "B\n");
}

// A socket cannot be opened by its name at all, and a pipe need not be: both
// are written through the descriptor the program was given.
TEST_F(CommandLineProgram, StdoutMayBeASocketOrAPipe)
{
    const QByteArray expected = Convert(StripMethod::StringBuilder, false);
    for (const bool socket : {true, false}) {
        SCOPED_TRACE(socket ? "socket pair" : "pipe");
        int ends[2];
        ASSERT_EQ(socket ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) : ::pipe2(ends, O_CLOEXEC), 0);
        const int reader = ends[0], writer = ends[1];
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(work.path());
        process.setChildProcessModifier([writer] { ::dup2(writer, STDOUT_FILENO); });
        process.start(program, {QStringLiteral("-input"), QStringLiteral("page.html"), QStringLiteral("-output"),
                                QStringLiteral("/dev/stdout")});
        ::close(writer);
        QByteArray received;
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(reader, buffer, sizeof buffer)) > 0)
            received.append(buffer, count);
        ::close(reader);
        const Result result = finish(process);
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        EXPECT_EQ(received, expected);
    }
}

} // namespace

namespace {

// With the browser method chosen, start-up's own Strip command fails when the
// helper does; the conversion of the arguments must still run and end the
// program with an error, not leave it waiting without a display.
TEST_F(CommandLineProgram, ABrowserMethodWithoutAWorkingHelperStillEnds)
{
    const QDir app(QDir(root->path()).filePath(QStringLiteral("app")));
    const QString helper = app.filePath(QStringLiteral("peelmark-render"));
    const QString saved = helper + QStringLiteral(".real");
    const QString settingsFile = app.filePath(QStringLiteral("settings.ini"));
    ASSERT_TRUE(QFile::rename(helper, saved));
    ASSERT_TRUE(WriteFile(settingsFile, "\xef\xbb\xbf[Settings]\r\nStripMethod=InternetExplorer\r\n"));
    const auto restore = qScopeGuard([&] {
        QFile::remove(helper);
        QFile::rename(saved, helper);
        WriteFile(settingsFile, settings);
    });
    const struct {
        const char *why;
        QByteArray script; // empty: no helper at all
    } cases[] = {
        {"no helper", {}},
        {"a helper that exits at once", "#!/bin/sh\nexit 3\n"},
        {"a helper that answers garbage", "#!/bin/sh\nhead -c 64 /dev/zero | tr '\\0' 'x'\nsleep 1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        QFile::remove(helper);
        if (!c.script.isEmpty()) {
            ASSERT_TRUE(WriteFile(helper, c.script));
            QFile::setPermissions(helper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        const Result result = run({QStringLiteral("-input"), QStringLiteral("page.html"), QStringLiteral("-output"),
                                   QStringLiteral("page.txt")});
        EXPECT_EQ(result.exitCode, 1) << result.errors.toStdString();
        EXPECT_FALSE(result.errors.isEmpty());
        EXPECT_FALSE(QFile::exists(output()));
    }
}

} // namespace

namespace {

// Without arguments and without a display the program takes the window
// road; the window library beside it must be this build's and whole, or the
// program says so and ends with status 1 (a library cut short used to crash it
// with SIGBUS while loading). The build's own library is the control: it runs
// and prints its usage.
TEST_F(CommandLineProgram, RefusesAWindowLibraryThatIsMissingCutShortOrOfAnotherVersion)
{
    const QDir app(QDir(root->path()).filePath(QStringLiteral("app")));
    const QString library = app.filePath(QFileInfo(QStringLiteral(PEELMARK_WINDOW_LIBRARY)).fileName());
    const QByteArray whole = ReadFile(library);
    ASSERT_FALSE(whole.isEmpty());
    const QByteArray cutInSegment = CutInLastLoadableSegment(whole);
    ASSERT_FALSE(cutInSegment.isEmpty()) << "the built library is a 64-bit little-endian ELF object";
    const auto restore = qScopeGuard([&] {
        QFile::remove(library);
        WriteFile(library, whole);
    });
    const QByteArray refusal = "The program's window library cannot be loaded: ";
    const struct {
        const char *why;
        std::optional<QByteArray> file; // what lies at the library's name; nothing when empty
        int exitCode;
        QByteArray message; // on stderr
    } cases[] = {
        {"the build's own library", whole, 2, "Usage:"},
        {"no library", std::nullopt, 1, refusal},
        {"a library cut in the middle of its last loadable segment", cutInSegment, 1,
         refusal + QFile::encodeName(library) + ": cut short: a loadable segment ends at byte"},
        {"a library cut after its header", whole.left(64), 1, refusal + QFile::encodeName(library) + ": cut short"},
        {"an empty file", QByteArray(), 1, refusal + QFile::encodeName(library) + ": not an ELF file"},
        {"a library of another version", ReadFile(QStringLiteral(PEELMARK_OTHER_WINDOW_LIBRARY)), 1,
         refusal + QFile::encodeName(library) + ": version 0.9.0.0, but the program is version "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        QFile::remove(library);
        if (c.file) {
            ASSERT_TRUE(WriteFile(library, *c.file));
        }
        const Result result = run({});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.errors.toStdString();
        EXPECT_TRUE(result.errors.toLocal8Bit().contains(c.message)) << result.errors.toStdString();
        EXPECT_EQ(result.printed, QByteArray()) << "the library's entry never runs";
    }
}

} // namespace
