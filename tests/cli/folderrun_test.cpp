// A folder run writes only into the folders it opened or created: a folder of
// the output tree swapped for a link while the run goes is never written
// through. The swap happens inside the first conversion, between the run's
// start and its writes.
#include "cli/folderrun.h"
#include "conversion/stripsettings.h"
#include "strip/stripcommand.h"

#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace peelmark;

namespace {

std::function<void()> g_duringFirstConversion;

StripConversions SwappingConversions()
{
    StripConversions conversions = DefaultStripConversions();
    const Conversion regex = conversions.regex;
    conversions.regex = [regex](const QString &text) {
        if (g_duringFirstConversion)
            std::exchange(g_duringFirstConversion, nullptr)();
        return regex(text);
    };
    return conversions;
}

QStringList EntriesBelow(const QString &folder)
{
    QStringList names;
    for (const QString &name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        names.append(name);
    return names;
}

TEST(FolderRunTest, AnOutputFolderSwappedForALinkMidRunIsNeverWrittenThrough)
{
    const struct {
        const char *why;
        QString swapped; // below the test's folder
        QString pinned;  // where the swapped folder went, and the outputs with it
    } cases[] = {
        {"the output root", u"out"_qs, u"out.moved"_qs},
        {"a sub-folder the run created", u"out/sub"_qs, u"out/sub.moved"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QDir root(dir.path());
        ASSERT_TRUE(root.mkpath(u"in/sub"_qs));
        ASSERT_TRUE(root.mkpath(u"elsewhere"_qs));
        for (const char *name : {"a", "b", "c", "d"})
            test::WriteTestFile(root.filePath(u"in/sub/"_qs + QLatin1String(name) + u".html"_qs), "<p>text</p>");
        g_duringFirstConversion = [&] {
            ASSERT_TRUE(QDir().rename(root.filePath(c.swapped), root.filePath(c.pinned)));
            ASSERT_TRUE(QFile::link(root.filePath(u"elsewhere"_qs), root.filePath(c.swapped)));
        };
        StripSettings settings;
        const int status =
            RunFolderConversion(root.filePath(u"in"_qs), root.filePath(u"out"_qs), settings, 1, &SwappingConversions);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(g_duringFirstConversion, nullptr) << "the swap happened";
        EXPECT_EQ(EntriesBelow(root.filePath(u"elsewhere"_qs)), QStringList()) << "nothing through the link";
        const QString outputs = c.swapped == u"out"_qs ? c.pinned + u"/sub"_qs : c.pinned;
        EXPECT_EQ(EntriesBelow(root.filePath(outputs)), (QStringList{u"a.txt"_qs, u"b.txt"_qs, u"c.txt"_qs, u"d.txt"_qs}))
            << "every output in the folder the run opened";
    }
}

} // namespace
