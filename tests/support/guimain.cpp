/*
 * Runs GoogleTest tests under a QApplication, which needs QT_QPA_PLATFORM set before it is
 * constructed.
 */
#include "support/testenvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    peelmark::test::PrepareTestEnvironment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
