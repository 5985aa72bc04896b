#include "platform/qt/application.h"
#include "tests/support/case_name.h"
#include "tests/support/qt/modal_driver.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>

#include <QCoreApplication>
#include <QEvent>

namespace pondrel {
namespace {

using testing::ModalDriver;
using testing::WaitFor;

struct ThrownCase {
    const char* name;
    std::function<void()> raise;
    QString shown;
};

// Test names and failures show the row's name.
void PrintTo(const ThrownCase& row, std::ostream* os) {
    *os << row.name;
}

const ThrownCase Thrown[] = {
    {"StandardException", [] { throw std::runtime_error("ファイルを作成できません"); },
     QStringLiteral("ファイルを作成できません")},
    {"OtherException", [] { throw 42; }, QString()},
};

class ExceptionDisplay : public ::testing::TestWithParam<ThrownCase> {};

// A receiver whose event handler throws on the events of one type, the way a form's handler
// would; Qt's own code lies between it and the application object.
class ThrowingObject : public QObject {
public:
    explicit ThrowingObject(std::function<void()> raise) : raise_(std::move(raise)) {}
    int handled = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            ++handled;
            raise_();
        }
        return QObject::event(event);
    }

private:
    std::function<void()> raise_;
};

TEST_P(ExceptionDisplay, HandlerExceptionIsShownAndTheCallerGoesOn) {
    ModalDriver driver;
    RunHandler(GetParam().raise); // returns: the caller goes on

    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(driver.Boxes()[0].text, GetParam().shown);
}

TEST_P(ExceptionDisplay, ExceptionThatReachesTheApplicationIsShownAndTheLoopGoesOn) {
    ModalDriver driver;
    ThrowingObject receiver(GetParam().raise);

    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    ASSERT_TRUE(WaitFor([&] { return driver.Boxes().size() == 1; }));
    EXPECT_EQ(driver.Boxes()[0].text, GetParam().shown);

    // The loop still delivers: a second event arrives and is shown the same way.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    EXPECT_TRUE(WaitFor([&] { return receiver.handled == 2 && driver.Boxes().size() == 2; }));
}

INSTANTIATE_TEST_SUITE_P(Rows, ExceptionDisplay, ::testing::ValuesIn(Thrown),
                         pondrel::testing::CaseName{});

} // namespace
} // namespace pondrel
