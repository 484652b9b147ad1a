#pragma once

#include <QStringView>

namespace peelmark {

// One named character reference: the name (ASCII letters and digits, compared
// with case) and its code point, always below U+10000.
struct EntityEntry {
    const char *name;
    char16_t codePoint;
};

inline constexpr int EntityCount = 253;

// The 252 character entity references of HTML 4.01 with their HTML 4.01 code
// points (so lang and rang are U+2329 and U+232A), plus apos. Names are
// unique.
extern const EntityEntry EntityTable[EntityCount];

// The code point of the entry called `name`, or -1 when there is none. Gives
// the same answer as a search of the table in order, without scanning it.
int FindEntity(QStringView name);

} // namespace peelmark
