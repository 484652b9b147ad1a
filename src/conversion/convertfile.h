#pragma once

#include "text/textfile.h"

#include <QString>
#include <QStringView>

#include <functional>

namespace peelmark {

struct StripConversions;
struct StripSettings;

// One file as the command line converts it: loaded like the window loads a
// file, stripped by the Strip command's logic, saved like the window saves
// its result. Throws std::runtime_error with the message the window would
// show. `save` writes the result; null: the window's SaveTextToFile.
// `kinds` says what the input may be (see LoadTextFile).
using SaveText = std::function<void(const QString &fileName, QStringView text)>;
void ConvertFile(const QString &input, const QString &output, const StripSettings &settings,
                 const StripConversions &conversions, SaveText save = nullptr, InputKinds kinds = InputKinds::Any);

} // namespace peelmark
