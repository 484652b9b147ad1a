#pragma once

#include <QString>

namespace peelmark {

struct StripConversions;
struct StripSettings;

// One file as the command line converts it: loaded like the window loads a
// file, stripped by the Strip command's logic, saved like the window saves
// its result. Throws std::runtime_error with the message the window would
// show.
void ConvertFile(const QString &input, const QString &output, const StripSettings &settings,
                   const StripConversions &conversions);

} // namespace peelmark
