#include "conversion/convertfile.h"

#include "conversion/stripsettings.h"
#include "strip/stripcommand.h"
#include "text/document.h"
#include "text/textfile.h"

namespace peelmark {

void ConvertFile(const QString &input, const QString &output, const StripSettings &settings,
                 const StripConversions &conversions, SaveText save, InputKinds kinds)
{
    // A loaded text is already a document's text (CR LF after every line),
    // held by nothing else: the conversion can let it go as soon as no
    // fallback can need it, before the clean-up and the save allocate their
    // own. Above the display limit the window strips the document's text
    // itself, with the break after its last line; below it the text the pane
    // holds, without that break.
    QString text = LoadTextFile(input, kinds);
    if (!text.isEmpty() && text.size() <= DocumentDisplayLimit)
        text.chop(2);
    Document result;
    RunStripCommand(std::move(text), settings.method, settings.ignoreWhitespaces, conversions, result);
    if (save)
        save(output, result.text());
    else
        SaveTextToFile(output, result.text());
}

} // namespace peelmark
