#include "support/testenvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// The method talks to its helper through the application's event loop.
int main(int argc, char **argv)
{
    peelmark::test::PrepareTestEnvironment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
