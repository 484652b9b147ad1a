#!/usr/bin/env python3
"""Writes an HTML page of the given size (bytes, default 100 MiB): a document
head with a comment, style and script, then sections with headings,
paragraphs, links, lists, tables, entities and non-ASCII text, repeated to the
size. The only comment is in the head."""
import sys

size = int(sys.argv[2]) if len(sys.argv) > 2 else 100 * 1024 * 1024
head = (
    "<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
    "<title>Benchmark page</title>\r\n<!-- generated page -->\r\n<style>\r\nbody { font-family: sans-serif; }\r\n"
    "p > a:hover { color: #c00; }\r\n</style>\r\n"
    "<script>\r\nfunction f(a, b) { return a < b && b > 0; }\r\n</script>\r\n</head>\r\n<body>\r\n"
)
section = (
    "<div class=\"section\" id=\"s{n}\">\r\n"
    "  <h2>Section {n}: caf&eacute; &amp; cr\u00e8me br\u00fbl\u00e9e</h2>\r\n"
    "  <p>The <b>quick</b> brown fox <i>jumps</i> over the lazy dog &mdash; "
    "see <a href=\"https://example.org/page/{n}?a=1&amp;b=2\">the page</a> for more.&nbsp;&copy; 2024</p>\r\n"
    "  <p>\u0393\u03b5\u03b9\u03ac \u03c3\u03bf\u03c5, \u043c\u0438\u0440, \u4e16\u754c &#8364; &#x20AC; "
    "&lt;tag&gt; &quot;quoted&quot;</p>\r\n"
    "  <ul>\r\n    <li>First item</li>\r\n    <li>Second &ndash; item</li>\r\n  </ul>\r\n"
    "  <table><tr><td>1</td><td>2</td></tr><tr><td>3</td><td>4</td></tr></table>\r\n"
    "  <br/>\r\n</div>\r\n"
)
tail = "</body>\r\n</html>\r\n"

with open(sys.argv[1], "w", encoding="utf-8", newline="") as out:
    written = out.write(head)
    n = 0
    budget = size - len(tail.encode())
    chunk = []
    while True:
        block = section.replace("{n}", str(n))
        length = len(block.encode("utf-8"))
        if written + length > budget:
            break
        chunk.append(block)
        written += length
        n += 1
        if len(chunk) == 1000:
            out.write("".join(chunk))
            chunk.clear()
    out.write("".join(chunk))
    # Fill to the exact size with spaces before the closing tags.
    out.write(" " * (budget - written))
    out.write(tail)
