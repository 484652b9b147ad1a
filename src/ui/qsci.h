#pragma once

// QScintilla's headers use the bare signals/slots keywords, which this project
// switches off (QT_NO_KEYWORDS); include them only through this header.
#define signals Q_SIGNALS
#define slots Q_SLOTS
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>
#undef signals
#undef slots
