#include "app/startup.h"

#include <gtest/gtest.h>

namespace {

// The windows under test start in a process prepared as the program prepares
// its own: identity, data folder (in the tests' private HOME) and browser
// settings. Each window's language stays the test's choice.
class WindowProcess : public ::testing::Environment
{
public:
    void SetUp() override { peelmark::PrepareWindowProcess(); }
};

[[maybe_unused]] const auto *const registered = ::testing::AddGlobalTestEnvironment(new WindowProcess);

} // namespace
