#include "strip/browsermethod.h"
#include "support/testenvironment.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

// The engine's start-up duties must run before the application object exists.
int main(int argc, char **argv)
{
    peelmark::test::PrepareTestEnvironment();
    peelmark::PrepareBrowserEngine();
    peelmark::PrepareBrowserEngine(); // a repeated call must change nothing
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
