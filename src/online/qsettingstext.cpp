/*
 * Reads and edits single values in the text of a QSettings INI file, working on the raw bytes
 * instead of through QSettings. Lines() cuts the bytes into classified lines with their offsets,
 * and Find() walks that list to locate a key or the spot where it belongs. A read then decodes the
 * written value through UnescapedItems() and ValueText(). A write splices one freshly escaped
 * entry into a copy of the input at those offsets, so comments, order and line breaks elsewhere
 * stay byte for byte. Nothing is kept between calls: each one parses its input again.
 */
#include "online/qsettingstext.h"

#include <QList>
#include <QStringList>

#include <algorithm>

namespace peelmark {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// A key or section name as QSettings writes it.
QByteArray EscapedKey(const QString &key)
{
    QByteArray result;
    for (const QChar c : key) {
        const char16_t ch = c.unicode();
        // Since "/" takes the backslash, a real backslash in the name must go out as %5C, and "%"
        // itself as %25. "a/b c" becomes "a\b%20c".
        if (ch == u'/') {
            result += '\\';
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9')
                   || ch == u'_' || ch == u'-' || ch == u'.') {
            result += char(ch);
        } else if (ch <= 0xFF) {
            result += '%';
            result += kHexDigits[ch >> 4];
            result += kHexDigits[ch & 0xF];
        } else {
            // Works on UTF-16 code units, so U+0100 becomes %U0100 and a character beyond the
            // first plane becomes two such groups, which UnescapedKey() joins again by appending
            // both units.
            result += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                result += kHexDigits[(ch >> shift) & 0xF];
        }
    }
    return result;
}

// Accepts both cases and returns -1 for anything else, so callers use it as the digit test as well
// as the conversion.
int HexValue(QChar c)
{
    const char16_t ch = c.unicode();
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

// The name a written key or section name stands for.
QString UnescapedKey(QStringView text)
{
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            result += u'/';
            continue;
        }
        const bool wide = c == u'%' && i + 1 < text.size() && text[i + 1] == u'U';
        const qsizetype digits = wide ? 4 : 2;
        const qsizetype first = i + (wide ? 2 : 1);
        char16_t value = 0;
        // An escape counts only when all its digits are present and valid. Otherwise the "%" is
        // kept literally and scanning goes on with the very next character, so "%4" and "%zz" come
        // back unchanged.
        bool escaped = c == u'%' && first + digits <= text.size();
        for (qsizetype d = 0; escaped && d < digits; ++d) {
            const int digit = HexValue(text[first + d]);
            escaped = digit >= 0;
            value = char16_t(value * 16 + digit);
        }
        if (escaped) {
            result += QChar(value);
            // Stops on the last digit, because the loop's own increment steps past it: for "%20"
            // at index 0, first is 1 and i becomes 2.
            i = first + digits - 1;
        } else {
            result += c;
        }
    }
    return result;
}

// A text as QSettings writes it, quotes and escapes included.
QByteArray EscapedValue(const QString &value)
{
    // A leading "@" marks a typed value such as @ByteArray(...), so a text that starts with one
    // gets a second, which ValueText() strips again.
    const QString text = value.startsWith(u'@') ? u'@' + value : value;
    QByteArray result;
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t ch = c.unicode();
        // An unquoted comma would split the value into a list when read back.
        if (ch == u';' || ch == u',' || ch == u'=')
            needsQuotes = true;
        // The reader takes as many digits after \x or \0 as it finds, so a digit that follows must
        // be escaped too. U+0001 then "2" is written \x1\x32, since \x12 would read as one
        // character. The flag stays set here, which protects a whole run of digits.
        if (escapeNextIfDigit && HexValue(c) >= 0) {
            result += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case u'\0':
            result += "\\0";
            escapeNextIfDigit = true;
            break;
        case u'\a':
            result += "\\a";
            break;
        case u'\b':
            result += "\\b";
            break;
        case u'\f':
            result += "\\f";
            break;
        case u'\n':
            result += "\\n";
            break;
        case u'\r':
            result += "\\r";
            break;
        case u'\t':
            result += "\\t";
            break;
        case u'\v':
            result += "\\v";
            break;
        case u'"':
        case u'\\':
            result += '\\';
            result += char(ch);
            break;
        default:
            if (ch <= 0x1F) {
                result += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else {
                // A character beyond the first plane is a pair of code units,
                // encoded together.
                const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
                result += text.sliced(i, pair ? 2 : 1).toUtf8();
                i += pair ? 1 : 0;
            }
        }
    }
    // Blanks at either end would be dropped on reading unless quoted. Tabs need no check because
    // they are already written as \t. An empty text stays unquoted.
    if (needsQuotes || (!result.isEmpty() && (result.front() == ' ' || result.back() == ' ')))
        result = '"' + result + '"';
    return result;
}

// The items of a written value: one, or several when unquoted commas split
// it into a list. Blanks around an item are not part of it unless quoted or
// escaped.
QStringList UnescapedItems(QStringView text)
{
    QStringList items;
    QString current;
    // For `"a " ` the closing quote sets this to 2, so endItem() drops the blank after the quote
    // but keeps the one inside.
    qsizetype kept = 0; // characters of `current` that trailing blanks may not take
    bool inQuotes = false;
    const auto endItem = [&] {
        while (current.size() > kept && IsBlank(current.back()))
            current.chop(1);
        items << current;
        current.clear();
        kept = 0;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            inQuotes = !inQuotes;
            kept = current.size();
        } else if (c == u',' && !inQuotes) {
            endItem();
        } else if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text[++i];
            switch (next.unicode()) {
            case u'a': current += u'\a'; break;
            case u'b': current += u'\b'; break;
            case u'f': current += u'\f'; break;
            case u'n': current += u'\n'; break;
            case u'r': current += u'\r'; break;
            case u't': current += u'\t'; break;
            case u'v': current += u'\v'; break;
            case u'x': {
                // Reads hex digits until another character appears; the value wraps at 16 bits, so
                // only the last four digits count.
                char16_t value = 0;
                while (i + 1 < text.size() && HexValue(text[i + 1]) >= 0)
                    value = char16_t(value * 16 + HexValue(text[++i]));
                current += QChar(value);
                break;
            }
            default:
                if (next >= u'0' && next <= u'7') {
                    // Octal, again with no limit on digits: \101 gives 1, then 8, then 65, which
                    // is "A".
                    char16_t value = next.unicode() - u'0';
                    while (i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'7')
                        value = char16_t(value * 8 + (text[++i].unicode() - u'0'));
                    current += QChar(value);
                } else {
                    current += next; // \" \' \? \\ and any other
                }
            }
            // Whatever an escape produced is protected from trimming, even a tab or a blank.
            kept = current.size();
        } else if (!(IsBlank(c) && !inQuotes && current.isEmpty())) {
            current += c;
            if (inQuotes)
                kept = current.size();
        }
    }
    // Runs for empty text too, so the result holds at least one item.
    endItem();
    return items;
}

// What QSettings gives as a text for a written value: std::nullopt for an
// invalid one.
std::optional<QString> ValueText(QStringView written)
{
    const QStringList items = UnescapedItems(written);
    // The empty text returned here is still a value, unlike the std::nullopt for @Invalid().
    if (items.size() != 1)
        return QString(); // a list has no single text
    const QString &item = items.front();
    if (!item.startsWith(u'@'))
        return item;
    if (item.startsWith(QLatin1String("@@")))
        return item.mid(1);
    if (item == QLatin1String("@Invalid()"))
        return std::nullopt;
    // The prefix is 11 characters and the closing bracket one more: "@ByteArray(abc)" has 15,
    // which leaves 3 from position 11.
    if (item.startsWith(QLatin1String("@ByteArray(")) && item.endsWith(u')'))
        return item.mid(11, item.size() - 12);
    if (item.contains(u'(') && item.endsWith(u')'))
        return QString(); // a rectangle, a size, a binary variant: no text
    return item;
}

// One line of the file: where it is and what it says.
struct Line {
    // Other covers blank lines, comments, lines with no key before "=" and malformed headers.
    enum Kind { Other, Section, Entry };
    qsizetype begin = 0; // first byte
    qsizetype end = 0;   // the byte after the line's text, before its line break
    Kind kind = Other;
    QString name;        // the section's or the key's name
    QString value;       // an entry's written value, unescaped later
    bool malformed = false; // a "[" without "]"
};

QList<Line> Lines(const QByteArray &ini)
{
    QList<Line> lines;
    // Offsets count from the start of the bytes, byte order mark included, so an edit leaves the
    // mark in place.
    qsizetype pos = ini.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < ini.size()) {
        Line line;
        line.begin = pos;
        while (pos < ini.size() && ini[pos] != '\n' && ini[pos] != '\r')
            ++pos;
        line.end = pos;
        // A lone CR, a lone LF and a CR LF pair each end one line.
        if (pos < ini.size() && ini[pos] == '\r')
            ++pos;
        if (pos < ini.size() && ini[pos] == '\n')
            ++pos;

        const QString text = QString::fromUtf8(ini.constData() + line.begin, line.end - line.begin);
        const QStringView trimmed = QStringView(text).trimmed();
        if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.indexOf(u']');
            if (close > 0) {
                line.kind = Line::Section;
                // Names are compared in decoded form, so a differently escaped spelling of the
                // same name still matches.
                line.name = UnescapedKey(trimmed.sliced(1, close - 1).trimmed());
            } else {
                line.malformed = true;
            }
        } else if (!trimmed.startsWith(u';') && !trimmed.startsWith(u'#')) {
            const qsizetype equals = trimmed.indexOf(u'=');
            if (equals > 0) {
                line.kind = Line::Entry;
                line.name = UnescapedKey(trimmed.first(equals).trimmed());
                line.value = trimmed.sliced(equals + 1).toString();
            }
        }
        lines << line;
    }
    return lines;
}

// The entries of `section`: the index of the last line with `key` (-1 when
// none), and the other positions a writer needs.
struct Place {
    qsizetype entry = -1;        // the key's last line
    qsizetype lastHeader = -1;   // the section's last header line
    qsizetype sortedBefore = -1; // the first later key of that block, by QSettings' order
    qsizetype blockEnd = -1;     // the line after that block's last entry (or its header)
};

Place Find(const QList<Line> &lines, const QString &section, const QString &key)
{
    Place place;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        if (line.kind == Line::Section) {
            // A section may appear in several blocks. The entry found carries over from block to
            // block, so the last one wins, while the insertion positions restart at each matching
            // header. Entries above the first header belong to no section here.
            inSection = line.name == section;
            if (inSection) {
                place.lastHeader = i;
                place.sortedBefore = -1;
                place.blockEnd = i + 1;
            }
        } else if (inSection && line.kind == Line::Entry) {
            if (line.name == key)
                place.entry = i;
            if (place.sortedBefore < 0 && key < line.name)
                place.sortedBefore = i;
            // With "[s]", "a=1", "c=3" and a blank line, key "b" gets sortedBefore 2, while "d"
            // gets none and blockEnd 3, ahead of the blank line.
            place.blockEnd = i + 1;
        }
    }
    return place;
}

} // namespace

bool IsWellFormedQSettingsText(const QByteArray &ini)
{
    const QList<Line> lines = Lines(ini);
    return std::none_of(lines.cbegin(), lines.cend(), [](const Line &line) { return line.malformed; });
}

// Gives std::nullopt both for a missing key and for one written as @Invalid(); a list gives an
// empty text.
std::optional<QString> QSettingsValue(const QByteArray &ini, const QString &section, const QString &key)
{
    const QList<Line> lines = Lines(ini);
    const Place place = Find(lines, section, key);
    if (place.entry < 0)
        return std::nullopt;
    return ValueText(lines[place.entry].value);
}

QByteArray WithQSettingsValue(const QByteArray &ini, const QString &section, const QString &key,
                              const QString &value)
{
    const QList<Line> lines = Lines(ini);
    const Place place = Find(lines, section, key);
    // One CR LF anywhere makes the added lines use CR LF.
    const bool crlf = ini.contains("\r\n");
    const QByteArray lineBreak = crlf ? "\r\n" : "\n";
    const QByteArray entry = EscapedKey(key) + '=' + EscapedValue(value);

    QByteArray result = ini;
    if (place.entry >= 0) {
        const Line &line = lines[place.entry];
        // The range excludes the line break, so the old one stays. Earlier duplicates of the key
        // are left alone, as reads take the last.
        return result.replace(line.begin, line.end - line.begin, entry);
    }
    if (place.lastHeader >= 0) {
        const qsizetype before = place.sortedBefore >= 0 ? place.sortedBefore : place.blockEnd;
        if (before < lines.size())
            return result.insert(lines[before].begin, entry + lineBreak);
        // The block runs to the end of the text, whose last line may lack a break; without one the
        // entry would be glued to it.
        if (!result.isEmpty() && !result.endsWith('\n') && !result.endsWith('\r'))
            result += lineBreak;
        return result + entry + lineBreak;
    }
    if (!result.isEmpty()) {
        if (!result.endsWith('\n') && !result.endsWith('\r'))
            result += lineBreak;
        // Sets the new section off with an empty line, which an empty text does not need.
        result += lineBreak;
    }
    return result + '[' + EscapedKey(section) + ']' + lineBreak + entry + lineBreak;
}

} // namespace peelmark
