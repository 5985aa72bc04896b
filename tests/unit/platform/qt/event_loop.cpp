// The event loop of the window-free Qt tests: a QCoreApplication for the whole run, made before
// the first test, beside GoogleTest's own main.
#include <gtest/gtest.h>
#include <memory>

#include <QCoreApplication>

namespace pondrel::testing {

namespace {

// Qt keeps the arguments for the application's lifetime; the program's name alone will do.
int argumentCount = 1;
char programName[] = "platform_qt_tests";
char* arguments[] = {programName, nullptr};

class CoreApplication final : public ::testing::Environment {
public:
    void SetUp() override {
        application_ = std::make_unique<QCoreApplication>(argumentCount, arguments);
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QCoreApplication> application_;
};

// Registered while the executable starts, before GoogleTest's main runs the tests.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new CoreApplication);

} // namespace

} // namespace pondrel::testing
