#include "cli/convertfile.h"

#include "cli/stripsettings.h"
#include "strip/stripcommand.h"
#include "text/document.h"
#include "text/textfile.h"

namespace peelmark {

void ConvertFile(const QString &input, const QString &output, const StripSettings &settings,
                 const StripConversions &conversions, SaveText save)
{
    Document source;
    source.setText(LoadTextFile(input));
    Document result;
    const auto strip = [&](QString text) {
        return RunStripCommand(std::move(text), settings.method, settings.ignoreWhitespaces, conversions, result);
    };
    // Above the display limit the window strips the document's text itself,
    // with the break after its last line; below it the text the pane holds,
    // without that break.
    if (source.textLength() > DocumentDisplayLimit) {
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
