#!/usr/bin/env python3
"""Writes one HTML page of about the given size (bytes) made of real pages:
the bodies of the HTML files under /usr/share, joined in one body, in name
order and repeated when there are too few. Each page's own head and end
are left out, so the engine renders all of it (a page ends at its first
</html> for the browser method).
Usage: joinpages.py <output file> <size in bytes>"""
import glob
import os
import re
import sys

body = re.compile(r"<body[^>]*>(.*?)(?:</body>|$)", re.S | re.I)
pages = sorted(p for p in glob.glob("/usr/share/**/*.htm*", recursive=True) if os.path.isfile(p))
bodies = []
for page in pages:
    with open(page, "rb") as f:
        text = f.read().decode("utf-8", "replace")
    match = body.search(text)
    if match:
        bodies.append(match.group(1))
    elif "</html>" not in text.lower():
        bodies.append(text)
if not bodies:
    sys.exit("no HTML pages under /usr/share")

size = int(sys.argv[2])
parts = ['<!DOCTYPE html><html><head><meta charset="utf-8"><title>Joined pages</title></head><body>\n']
written = len(parts[0].encode())
i = 0
while written < size:
    part = bodies[i % len(bodies)]
    parts.append(part)
    written += len(part.encode())
    i += 1
parts.append("</body></html>\n")
with open(sys.argv[1], "w", encoding="utf-8") as out:
    out.write("".join(parts))
