#pragma once

class QString;

namespace peelmark {

// Checks, before the dynamic loader maps it, that the file at `path` is a
// whole 64-bit ELF object: its header and program headers are in the file,
// and every loadable segment's bytes (p_offset + p_filesz) lie inside it.
// The loader maps a segment past the end of a truncated file all the same,
// and the first touch of that page then kills the process with SIGBUS; this
// check turns that into a message.
//
// Throws std::runtime_error with the reason ("no such file", "not an ELF
// file", "cut short: ...") when the file cannot be loaded safely. Reads with
// pread, maps nothing.
void CheckElfImage(const QString &path);

} // namespace peelmark
