#include "tests/net/support/testbed.h"

int main(int argc, char** argv) {
    return pondrel::testbed::RunNetTests(argc, argv);
}
