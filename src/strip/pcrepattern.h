#pragma once

#include <QString>
#include <QStringView>

struct pcre2_real_code_16;
struct pcre2_real_match_data_16;
struct pcre2_real_match_context_16;

namespace peelmark {

// One fixed PCRE2 (16-bit) pattern, compiled once and JIT-compiled when the
// library supports it. Immutable after construction, so one object may be
// shared by every thread (typically a function-local static).
class PcrePattern
{
public:
    enum Option : unsigned {
        NoOptions = 0,
        Caseless = 1,
        DotAll = 2,
        // UTF-16 mode: characters instead of code units. Subjects must then
        // be valid UTF-16; an invalid one makes the first search fail.
        Utf = 4,
        // Matches only at the search's start position.
        Anchored = 8,
    };

    // Throws std::runtime_error when the pattern does not compile (a fixed
    // pattern that fails is a programming error, reported with its offset).
    PcrePattern(QStringView pattern, unsigned options);
    ~PcrePattern();
    PcrePattern(const PcrePattern &) = delete;
    PcrePattern &operator=(const PcrePattern &) = delete;

    bool isJitCompiled() const { return m_jit; }
    bool isUtf() const { return m_utf; }
    pcre2_real_code_16 *code() const { return m_code; }

private:
    pcre2_real_code_16 *m_code = nullptr;
    bool m_jit = false;
    bool m_utf = false;
};

// Successive matching of one pattern over one subject, which must outlive the
// matcher. Matching runs directly on the subject's code units; nothing is
// copied.
class PcreMatcher
{
public:
    // Called at each "(?Cn)" in the pattern with n and the current position
    // (code units from the subject's start). Returning false makes the path
    // that reached the callout fail, as if the text there did not match.
    using Callout = bool (*)(int number, qsizetype position, void *context);
    struct CalloutBinding {
        Callout callout;
        void *context;
    };

    // `searchLength` limits how much of the subject the engine looks at (a
    // caller that knows no match can end after some point passes less than
    // subject.size()); -1 means the whole subject.
    PcreMatcher(const PcrePattern &pattern, QStringView subject, qsizetype searchLength = -1,
                Callout callout = nullptr, void *calloutContext = nullptr);
    ~PcreMatcher();
    PcreMatcher(const PcreMatcher &) = delete;
    PcreMatcher &operator=(const PcreMatcher &) = delete;

    // The leftmost match that starts at or after `from`: [start, end). False
    // when there is none, and also when the engine reports an error (for
    // instance a resource limit): an error ends the matches without raising.
    bool find(qsizetype from, qsizetype &start, qsizetype &end);

    // The engine's last negative result code (0 when none): no match or error.
    int lastError() const { return m_lastError; }
    // True when the last search failed with an error rather than finding no match.
    bool hadEngineError() const;

private:
    const PcrePattern &m_pattern;
    const char16_t *m_subject;
    qsizetype m_length;
    pcre2_real_match_data_16 *m_matchData = nullptr;
    pcre2_real_match_context_16 *m_context = nullptr;
    bool m_utfChecked = false;
    int m_lastError = 0;
    CalloutBinding m_binding;
};

// Global replace: every match, leftmost first and each search resuming right
// after the previous match, is replaced by `replacement`. Returns `text`
// itself (shared, no copy) when nothing matches.
QString ReplaceAll(const PcrePattern &pattern, const QString &text, QStringView replacement);

// The same with a matcher already set up on `text` (search limit, callouts).
QString ReplaceAll(PcreMatcher &matcher, const QString &text, QStringView replacement);

} // namespace peelmark
