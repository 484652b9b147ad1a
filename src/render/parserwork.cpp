#include "render/parserwork.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace peelmark::render {

namespace {

// The elements followed: the blocks that close an open p when they start
// (and so look down the stack) and that stay open until their own end tag
// or an ancestor's, then span, which nests without looking. Headings h2-h6
// count as h1.
constexpr std::array<std::string_view, 29> kFollowed = {
    "address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
    "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol",
    "search", "section", "summary", "ul", "pre", "listing", "p", "h1", "span"};
constexpr int kP = 26;
constexpr int kHeading = 27;
constexpr int kSpan = 28;

// Elements whose content the parser reads as text up to their end tag.
constexpr std::array<std::string_view, 8> kRawText = {"script", "style", "textarea", "title", "xmp", "iframe",
                                                      "noembed", "noframes"};

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':';
}

} // namespace

ParserWork estimateParserWork(QByteArrayView html)
{
    const char *const data = html.data();
    const qsizetype size = html.size();
    // Where a lower-case needle starts at or after `from`, ASCII letters of
    // the text folded; -1 when nowhere.
    const auto findCaseless = [&](qsizetype from, std::string_view needle) -> qsizetype {
        for (qsizetype i = from, last = size - qsizetype(needle.size()); i <= last; ++i) {
            std::size_t k = 0;
            while (k < needle.size() && asciiLower(data[i + qsizetype(k)]) == needle[k])
                ++k;
            if (k == needle.size())
                return i;
        }
        return -1;
    };

    ParserWork work;
    std::vector<unsigned char> stack;
    std::array<std::int64_t, kFollowed.size()> open{};
    const auto popThrough = [&](int element) {
        while (!stack.empty()) {
            const int top = stack.back();
            stack.pop_back();
            --open[top];
            if (top == element)
                return;
        }
    };

    qsizetype i = 0;
    while (i < size) {
        const void *lt = std::memchr(data + i, '<', std::size_t(size - i));
        if (!lt)
            break;
        i = static_cast<const char *>(lt) - data + 1;
        if (i >= size)
            break;
        if (data[i] == '!' || data[i] == '?') {
            const bool comment = i + 2 < size && data[i + 1] == '-' && data[i + 2] == '-';
            const qsizetype end = comment ? html.indexOf(QByteArrayView("-->"), i + 3) : html.indexOf('>', i);
            if (end < 0)
                break;
            i = end + 1;
            continue;
        }
        const bool endTag = data[i] == '/';
        if (endTag)
            ++i;
        const qsizetype nameStart = i;
        while (i < size && isNameChar(data[i]))
            ++i;
        if (i == nameStart || (i < size && !isSpace(data[i]) && data[i] != '/' && data[i] != '>'))
            continue; // text, not a tag
        // Longer names are none of those above.
        char name[12];
        const std::size_t nameLength = std::size_t(i - nameStart);
        const bool known = nameLength < sizeof name;
        if (known) {
            for (std::size_t k = 0; k < nameLength; ++k)
                name[k] = asciiLower(data[nameStart + qsizetype(k)]);
            if (nameLength == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')
                name[1] = '1';
        }
        // The rest of the tag; a quoted attribute value may hold '>'.
        char quote = 0;
        for (; i < size; ++i) {
            const char c = data[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        ++i;
        if (!known)
            continue;
        const std::string_view tag(name, nameLength);
        if (!endTag) {
            if (tag == "plaintext")
                break;
            if (std::find(kRawText.begin(), kRawText.end(), tag) != kRawText.end()) {
                char close[12] = {'<', '/'};
                std::memcpy(close + 2, name, nameLength);
                const qsizetype end = findCaseless(i, std::string_view(close, nameLength + 2));
                if (end < 0)
                    break;
                i = end;
                continue;
            }
        }
        const auto found = std::find(kFollowed.begin(), kFollowed.end(), tag);
        if (found == kFollowed.end())
            continue;
        const int element = int(found - kFollowed.begin());
        if (endTag) {
            if (open[element] > 0)
                popThrough(element);
            continue;
        }
        if (element != kSpan) {
            // The look for an open p: down to it, closing it, or through the
            // whole stack.
            if (open[kP] > 0) {
                const std::size_t before = stack.size();
                popThrough(kP);
                work.steps += before - stack.size();
            } else {
                work.steps += stack.size();
            }
            // A heading closes a heading that is the current element.
            if (element == kHeading && !stack.empty() && stack.back() == kHeading)
                popThrough(kHeading);
        }
        stack.push_back(static_cast<unsigned char>(element));
        ++open[element];
        work.deepest = std::max(work.deepest, std::int64_t(stack.size()));
    }
    return work;
}

} // namespace peelmark::render
