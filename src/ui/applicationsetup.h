#pragma once

namespace peelmark {

// Gives the application object the program's name and icon. No display name
// is set: Qt would append it to every window title that does not already end
// with it, and the windows' captions are to read exactly as given.
void SetUpApplication();

} // namespace peelmark
