// The argument line: the bytes, split at NUL, are the program's arguments.
// They are taken as passed, checked for names the toolkit cannot give back,
// split into input and output paths and read as the run's options. When no
// argument is refused, each one names the very bytes that were passed.

#include "fuzzsupport.h"

#include "conversion/runoptions.h"
#include "text/commandline.h"

#include <QFile>

#include <vector>

using namespace peelmark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QList<QByteArray> parts = bytes.split('\0');
    if (parts.size() > 64)
        return 0;
    return fuzz::runTimed([&] {
        std::vector<const char *> argv{"peelmark"};
        for (const QByteArray &part : parts)
            argv.push_back(part.constData());
        const int argc = int(argv.size());

        const QStringList arguments = ArgumentsAsPassed(argc, argv.data());
        PEELMARK_FUZZ_CHECK(arguments.size() == argc - 1);
        if (ArgumentBytesError(argc, argv.data()).isEmpty()) {
            for (int i = 1; i < argc; ++i)
                PEELMARK_FUZZ_CHECK(QFile::encodeName(arguments[i - 1]) == QByteArray(argv[size_t(i)]));
        }
        const CommandLinePaths paths = SplitArgumentLine(arguments);
        Q_UNUSED(paths);
        const ParsedRunOptions options = ParseRunOptions(arguments);
        Q_UNUSED(options);
    });
}
