#pragma once

#include <QString>

namespace peelmark {

// Host name of the maker's web service. The built-in default is a reserved
// name that never resolves; PEELMARK_SERVICE_HOST overrides it (tests point
// the program at a local server this way).
QString ServiceHost();

} // namespace peelmark
