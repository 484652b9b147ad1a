#pragma once

// What every fuzz target shares: a failed property aborts (libFuzzer keeps
// the input as a crash), the fuzzer's bytes become texts the way the program
// meets them, and, while fuzzing (not while replaying), an input slower than
// PEELMARK_FUZZ_SLOW_MS milliseconds counts as a fault.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace peelmark::fuzz {

[[noreturn]] inline void fail(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

// A property of the code under test; checked in every build.
#define PEELMARK_FUZZ_CHECK(condition) \
    ((condition) ? void(0) : ::peelmark::fuzz::fail(#condition, __FILE__, __LINE__))

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A text from bytes: UTF-8 (what most pages are), or, when `rawUtf16` is
// set, the bytes taken as UTF-16 code units, so that unpaired surrogates
// (which a UTF-16 file can hold) reach the code too.
inline QString textOf(const uint8_t *data, size_t size, bool rawUtf16)
{
    if (!rawUtf16)
        return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, (size / 2) * 2);
    return text;
}

// Runs `body` on one input. With PEELMARK_FUZZ_SLOW_MS set, an input whose
// fastest of three runs takes longer than that aborts: libFuzzer's own
// time-out counts whole seconds only, and a conversion of 64 KiB should take
// a few milliseconds even under the sanitizers.
template <typename Body>
int runTimed(Body &&body)
{
    static const long limitMs = [] {
        const char *value = std::getenv("PEELMARK_FUZZ_SLOW_MS");
        return value ? std::atol(value) : 0L;
    }();
    if (limitMs <= 0) {
        body();
        return 0;
    }
    using Clock = std::chrono::steady_clock;
    auto best = Clock::duration::max();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto start = Clock::now();
        body();
        best = std::min(best, Clock::now() - start);
        if (best <= std::chrono::milliseconds(limitMs))
            return 0;
    }
    std::fprintf(stderr, "slow input: %lld ms (limit %ld ms)\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(best).count()),
                 limitMs);
    std::fflush(stderr);
    std::abort();
}

} // namespace peelmark::fuzz
