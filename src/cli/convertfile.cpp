#include "cli/convertfile.h"

#include "cli/stripsettings.h"
#include "strip/stripcommand.h"
#include "text/document.h"
#include "text/textfile.h"

namespace peelmark {

namespace {

// The most a pane of the window shows (characters, CR LF after every line).
// Above it the window strips the document's text itself, with the break after
// its last line; below it the text the pane holds, without that break.
constexpr qsizetype kDisplayLimit = 104857600;

} // namespace

void ConvertFile(const QString &input, const QString &output, const StripSettings &settings,
                 const StripConversions &conversions, SaveText save)
{
    Document source;
    source.setText(LoadTextFile(input));
    Document result;
    const auto strip = [&](QString text) {
        return RunStripCommand(std::move(text), settings.method, settings.ignoreWhitespaces, conversions, result);
    };
    if (source.textLength() > kDisplayLimit) {
        // Handed over whole, so that the conversion can let it go early.
        QString text = source.text();
        source.clear();
        strip(std::move(text));
    } else {
        source.withPaneText(strip);
    }
    source.clear();
    (save ? save : &SaveTextToFile)(output, result.text());
}

} // namespace peelmark
