#include "strip/pcrepattern.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <stdexcept>
#include <string>

namespace peelmark {

namespace {

// Greedy "." and lazy scans over a whole document need a JIT stack larger
// than the library's 32 KiB default. The memory is reserved, not committed,
// so a generous maximum costs nothing until a pattern really needs it.
constexpr size_t JitStackStart = 32 * 1024;
constexpr size_t JitStackMax = 64 * 1024 * 1024;

pcre2_jit_stack *threadJitStack()
{
    struct Holder {
        pcre2_jit_stack *stack = pcre2_jit_stack_create(JitStackStart, JitStackMax, nullptr);
        ~Holder() { pcre2_jit_stack_free(stack); }
    };
    thread_local Holder holder;
    return holder.stack;
}

} // namespace

PcrePattern::PcrePattern(QStringView pattern, unsigned options)
    : m_utf(options & Utf)
{
    uint32_t flags = 0;
    if (options & Caseless)
        flags |= PCRE2_CASELESS;
    if (options & DotAll)
        flags |= PCRE2_DOTALL;
    if (options & Utf)
        flags |= PCRE2_UTF;
    if (options & Anchored)
        flags |= PCRE2_ANCHORED;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()), flags,
                           &error, &errorOffset, nullptr);
    if (!m_code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, 256);
        throw std::runtime_error("Invalid regular expression at offset " + std::to_string(errorOffset) + ": "
                                 + QString::fromUtf16(reinterpret_cast<const char16_t *>(message)).toStdString());
    }
    // Without JIT support (or when it fails) the interpreter gives the same
    // results, only slower.
    m_jit = pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE) == 0;
}

PcrePattern::~PcrePattern()
{
    pcre2_code_free(m_code);
}

static int calloutTrampoline(pcre2_callout_block *block, void *data)
{
    const auto *binding = static_cast<const PcreMatcher::CalloutBinding *>(data);
    return binding->callout(int(block->callout_number), qsizetype(block->current_position), binding->context) ? 0
                                                                                                               : 1;
}

PcreMatcher::PcreMatcher(const PcrePattern &pattern, QStringView subject, qsizetype searchLength, Callout callout,
                         void *calloutContext)
    : m_pattern(pattern)
    , m_subject(subject.utf16())
    , m_length(searchLength < 0 ? subject.size() : qMin(searchLength, subject.size()))
    , m_binding{callout, calloutContext}
{
    m_matchData = pcre2_match_data_create_from_pattern(pattern.code(), nullptr);
    m_context = pcre2_match_context_create(nullptr);
    if (!m_matchData || !m_context)
        throw std::bad_alloc();
    // The fixed patterns of this program are linear (the callers prune the
    // paths that could backtrack over a whole document), so the only limits
    // that matter are memory ones; the default match limit of ten million
    // steps would stop a greedy scan over a large document too early.
    pcre2_set_match_limit(m_context, 0xFFFFFFFFu);
    pcre2_set_depth_limit(m_context, 0xFFFFFFFFu);
    pcre2_set_heap_limit(m_context, 0xFFFFFFFFu); // KiB; only the interpreter uses it
    if (pattern.isJitCompiled())
        pcre2_jit_stack_assign(m_context, nullptr, threadJitStack());
    if (callout)
        pcre2_set_callout(m_context, &calloutTrampoline, &m_binding);
}

PcreMatcher::~PcreMatcher()
{
    pcre2_match_context_free(m_context);
    pcre2_match_data_free(m_matchData);
}

bool PcreMatcher::find(qsizetype from, qsizetype &start, qsizetype &end)
{
    if (from > m_length) {
        m_lastError = PCRE2_ERROR_NOMATCH;
        return false;
    }
    const auto subject = reinterpret_cast<PCRE2_SPTR>(m_subject);
    int rc;
    if (m_pattern.isUtf()) {
        // The first search validates the whole subject; later ones resume at
        // character boundaries of the same subject and skip the check, which
        // would otherwise make successive matching quadratic.
        rc = pcre2_match(m_pattern.code(), subject, PCRE2_SIZE(m_length), PCRE2_SIZE(from),
                         m_utfChecked ? PCRE2_NO_UTF_CHECK : 0, m_matchData, m_context);
        m_utfChecked = true;
    } else if (m_pattern.isJitCompiled()) {
        rc = pcre2_jit_match(m_pattern.code(), subject, PCRE2_SIZE(m_length), PCRE2_SIZE(from), 0, m_matchData,
                             m_context);
    } else {
        rc = pcre2_match(m_pattern.code(), subject, PCRE2_SIZE(m_length), PCRE2_SIZE(from), 0, m_matchData,
                         m_context);
    }
    if (rc < 0) {
        m_lastError = rc;
        return false;
    }
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(m_matchData);
    start = qsizetype(ovector[0]);
    end = qsizetype(ovector[1]);
    m_lastError = 0;
    return true;
}

bool PcreMatcher::hadEngineError() const
{
    return m_lastError < 0 && m_lastError != PCRE2_ERROR_NOMATCH;
}

QString ReplaceAll(const PcrePattern &pattern, const QString &text, QStringView replacement)
{
    PcreMatcher matcher(pattern, text);
    return ReplaceAll(matcher, text, replacement);
}

QString ReplaceAll(PcreMatcher &matcher, const QString &text, QStringView replacement)
{
    qsizetype start = 0;
    qsizetype end = 0;
    if (!matcher.find(0, start, end))
        return text;
    QString out;
    out.reserve(text.size());
    const QChar *src = text.constData();
    qsizetype copied = 0;
    do {
        out.append(src + copied, start - copied);
        out.append(replacement);
        copied = end;
        // None of this program's patterns can match the empty text; should one
        // ever do, step over one code unit so that the loop still ends.
        if (end == start) {
            if (end >= text.size())
                break;
            out.append(src[end]);
            copied = ++end;
        }
    } while (matcher.find(end, start, end));
    out.append(src + copied, text.size() - copied);
    return out;
}

} // namespace peelmark
