#pragma once

// The Strip command as the conversion targets drive it. The first input byte
// holds the switches:
//   bit 0  Ignore Whitespaces
//   bit 1  the rest is UTF-16 code units rather than UTF-8 (fuzzsupport.h)
//   bit 2  the target's block property instead of the command
// The rest is the document.

#include "fuzzsupport.h"

#include "strip/stripcommand.h"
#include "text/document.h"

#include <QStringView>

#include <functional>

namespace peelmark::fuzz {

struct ConversionInput {
    bool ignoreWhitespaces = false;
    bool blockProperty = false;
    QString text;
};

inline ConversionInput conversionInput(const uint8_t *data, size_t size)
{
    ConversionInput input;
    if (size == 0)
        return input;
    input.ignoreWhitespaces = (data[0] & 1) != 0;
    input.blockProperty = (data[0] & 4) != 0;
    input.text = textOf(data + 1, size - 1, (data[0] & 2) != 0);
    return input;
}

// Runs the Strip command with `method`, whose conversion is `conversion`;
// the other methods (reached as fallbacks when the result is blank) give
// nothing, so that each target spends its time on its own conversion. Every
// conversion only removes or shortens: its output is never longer than its
// input.
inline void runStripCommand(StripMethod method, const Conversion &conversion, const ConversionInput &input)
{
    const Conversion checked = [&conversion](const QString &text) {
        QString result = conversion(text);
        PEELMARK_FUZZ_CHECK(result.size() <= text.size());
        return result;
    };
    const Conversion nothing = [](const QString &) { return QString(); };
    StripConversions conversions;
    conversions.regex = method == StripMethod::Regex ? checked : nothing;
    conversions.stringBuilder = method == StripMethod::StringBuilder ? checked : nothing;
    conversions.minify = method == StripMethod::HTMLMinify ? checked : nothing;
    conversions.browser = nothing;
    Document result;
    const StripOutcome outcome = RunStripCommand(input.text, method, input.ignoreWhitespaces, conversions, result);
    PEELMARK_FUZZ_CHECK(outcome.wordCount >= 0);
}

// `text` with every "</name" (ASCII letters in any case, and a first "s"
// also as U+017F, which the Regex method's patterns fold with "s") made
// harmless by turning its slash into a blank, so that the text can sit inside
// a <name> block without closing it. A blank never completes another
// "</name", so one pass suffices.
inline QString withoutClosingTags(QString text, QLatin1StringView name)
{
    const qsizetype n = name.size();
    for (qsizetype i = 0; i + 2 + n <= text.size(); ++i) {
        if (text[i] != u'<' || text[i + 1] != u'/')
            continue;
        bool same = true;
        for (qsizetype k = 0; k < n && same; ++k) {
            char16_t c = text[i + 2 + k].unicode();
            if (c == 0x017F && k == 0 && name[0] == u's')
                c = u's';
            if (c >= u'A' && c <= u'Z')
                c += 32;
            same = c == char16_t(name[k].toLatin1());
        }
        if (same)
            text[i + 1] = u' ';
    }
    return text;
}

// `text` as the whole content of one well-formed <name>...</name> block.
inline QString wrappedInBlock(const QString &text, QLatin1StringView name)
{
    return u'<' + name + u'>' + withoutClosingTags(text, name) + QStringLiteral("</") + name + u'>';
}

// One input of a conversion target: the Strip command with `method` and
// `conversion`, or, with the block switch, `checkBlock` on the document.
inline int fuzzConversion(const uint8_t *data, size_t size, StripMethod method, const Conversion &conversion,
                          const std::function<void(const QString &text)> &checkBlock)
{
    const ConversionInput input = conversionInput(data, size);
    return runTimed([&] {
        if (input.blockProperty)
            checkBlock(input.text);
        else
            runStripCommand(method, conversion, input);
    });
}

} // namespace peelmark::fuzz
