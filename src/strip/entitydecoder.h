#pragma once

#include <QString>
#include <QStringView>

namespace peelmark {

// A character reference found in a text: `reference` as written (from the
// ampersand through the semicolon) and the text it stands for. `decoded` is
// empty when no reference starts at the position asked for.
struct DecodedReference {
    QString reference;
    QString decoded;
};

// Replaces decimal, hexadecimal and named (253-name table) references by their
// characters; anything that is not a valid reference is copied as written.
QString HtmlDecode(QStringView text);

// The same, writing the result over `text` when the string is not shared
// (the conversions call it on their own intermediate results).
void HtmlDecodeInPlace(QString &text);

// `position` is the index (from 0) of the ampersand in `text`.
DecodedReference DecodeNumericReference(QStringView text, qsizetype position);
DecodedReference DecodeNamedReference(QStringView text, qsizetype position);

// One code point as UTF-16; values from U+10000 up become a surrogate pair.
QString CodePointToString(quint32 codePoint);

// The XML 1.0 NameStartChar / NameChar classes, tested on one UTF-16 code unit.
bool IsNameStartChar(QChar c);
bool IsNameChar(QChar c);

} // namespace peelmark
