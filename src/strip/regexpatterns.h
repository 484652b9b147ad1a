#pragma once

// The fixed patterns of the Regex method and the minifier.
//
// Each behaviour is defined by a reference pattern, written the readable way
// (caseless option, UTF mode). The program runs an equivalent working form:
// - Letters are two-case classes instead of the caseless option, which the
//   JIT runs about ten times faster. Caseless matching in UTF mode also folds
//   U+017F (long s) with s and U+212A (Kelvin sign) with k, so every s of a
//   reference pattern becomes [Ss\x{17F}] (no reference pattern has a k).
// - The working forms need no UTF mode: every character they name is a single
//   code unit, "." and "[^>]" only ever stop at ASCII characters, and "\s"
//   and "\b" only know ASCII, so characters and code units give the same
//   matches on valid UTF-16. Lone surrogates (invalid UTF-16, which the UTF
//   mode refuses with an error that would end all matching) are then plain
//   characters.
// - Callouts "(?Cn)" right after an opening tag name let the caller fail an
//   alternative at once where it can be shown to fail anyway (no closing tag
//   later in the text). Without them, every "<script" that is never closed
//   scans to the end of the text, which is quadratic.
// - The Regex method runs the blocks-and-tags form anchored, only at a '<'
//   that may open a block or a comment; plain tags are found by a scan for
//   the next '>' (see removeMatches in regexmethod.cpp).
// tests/strip/patternequivalence_test.cpp runs reference and working forms on
// random tag soup and requires identical matches and results.

namespace peelmark::patterns {

// Line-break tags: <br>, <br/>, <br />, </p>, </h1> .. </h6>.
inline constexpr char16_t LineBreakReference[] = u"<br\\s*/?>|</p>|</h[1-6]>"; // caseless
inline constexpr char16_t LineBreakFast[] = u"<(?:[Bb][Rr]\\s*/?>|/(?:[Pp]|[Hh][1-6])>)";

// Style blocks, comments (each up to its nearest "-->"), script blocks and
// every other tag. The comment's middle is lazy on purpose: a greedy one would
// run from the first comment of a page to its last "-->" and take all the
// text between them with it.
inline constexpr char16_t BlocksAndTagsReference[] =
    u"<style.*?>.*?<\\/style>|<!--*.*?-->|<script.*?>.*?<\\/script>|<[^>]+>"; // caseless, dot-all
inline constexpr char16_t BlocksAndTagsFast[] = // dot-all
    u"<(?:[Ss\\x{17F}][Tt][Yy][Ll][Ee](?C1).*?>.*?</[Ss\\x{17F}][Tt][Yy][Ll][Ee]>"
    u"|!-(?C2)-*.*?-->"
    u"|[Ss\\x{17F}][Cc][Rr][Ii][Pp][Tt](?C3).*?>.*?</[Ss\\x{17F}][Cc][Rr][Ii][Pp][Tt]>"
    u"|[^>]+>)";
enum BlockCallout { StyleCallout = 1, CommentCallout = 2, ScriptCallout = 3 };

// Minifier: script, style, pre and textarea blocks, kept as they are. The
// reference is assembled from the element names at run time by MinifyHtml's
// rule: "(?si)<(" + names joined by "|" + ")\b[^>]*>(.*?)</\1>".
inline constexpr char16_t PreservedBlockFast[] = // dot-all
    u"<(?:[Ss\\x{17F}][Cc][Rr][Ii][Pp][Tt](?C1)\\b[^>]*>.*?</[Ss\\x{17F}][Cc][Rr][Ii][Pp][Tt]>"
    u"|[Ss\\x{17F}][Tt][Yy][Ll][Ee](?C2)\\b[^>]*>.*?</[Ss\\x{17F}][Tt][Yy][Ll][Ee]>"
    u"|[Pp][Rr][Ee](?C3)\\b[^>]*>.*?</[Pp][Rr][Ee]>"
    u"|[Tt][Ee][Xx][Tt][Aa][Rr][Ee][Aa](?C4)\\b[^>]*>.*?</[Tt][Ee][Xx][Tt][Aa][Rr][Ee][Aa]>)";

} // namespace peelmark::patterns
