/*
 * Entry point: passes the command line to the test bed's network test runner and exits with its
 * result.
 */
#include "tests/support/net/testbed.h"

int main(int argc, char** argv) {
    return pondrel::testbed::RunNetTests(argc, argv);
}
