#include "app/forms.h"
#include "tests/support/case_name.h"
#include "tests/support/qt/modal_driver.h"

#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>

#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

// Failures print texts, not their code units.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace pondrel::testing {
namespace {

// A form that writes down when it is shown and when it goes away.
class Form : public QWidget {
public:
    Form(const char* name, std::vector<std::string>& log) : name_(name), log_(log) {}
    ~Form() override { log_.push_back(std::string("destroyed ") + name_); }

protected:
    void showEvent(QShowEvent*) override { log_.push_back(std::string("shown ") + name_); }

private:
    const char* name_;
    std::vector<std::string>& log_;
};

struct StartUpFailure {
    const char* name;
    std::function<void()> raise;
    QString shown;
};

// Test names and failures show the row's name.
void PrintTo(const StartUpFailure& row, std::ostream* os) {
    *os << row.name;
}

const StartUpFailure Failures[] = {
    {"StandardException", [] { throw std::runtime_error("no local address"); },
     QStringLiteral("no local address")},
    {"OtherException", [] { throw 1; }, QString()},
};

class Entry : public ::testing::TestWithParam<StartUpFailure> {};

// A failure while the second form is made: one message box, no window shown, the third form
// never made, the first one destroyed, and the entry returns 0.
TEST_P(Entry, FailureWhileTheFormsAreMadeEndsTheProgramWithOneMessage) {
    ModalDriver driver;
    std::vector<std::string> log;
    bool thirdMade = false;
    const int result = RunForms({
        [&] { return std::unique_ptr<QWidget>(std::make_unique<Form>("first", log)); },
        [&]() -> std::unique_ptr<QWidget> {
            GetParam().raise();
            return nullptr;
        },
        [&] {
            thirdMade = true;
            return std::make_unique<QWidget>();
        },
    });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, GetParam().shown);
    EXPECT_FALSE(thirdMade);
    EXPECT_EQ(log, (std::vector<std::string>{"destroyed first"}));
}

INSTANTIATE_TEST_SUITE_P(Rows, Entry, ::testing::ValuesIn(Failures), pondrel::testing::CaseName{});

TEST(EntryLoop, ShowsTheFirstFormAndRunsUntilItIsClosed) {
    std::vector<std::string> log;
    Form* main = nullptr;
    Form* dialog = nullptr;
    bool seenWhileRunning = false;
    QTimer::singleShot(0, [&] {
        seenWhileRunning = main->isVisible() && !dialog->isVisible();
        main->close();
    });
    const int result = RunForms({
        [&] {
            auto form = std::make_unique<Form>("main", log);
            main = form.get();
            return std::unique_ptr<QWidget>(std::move(form));
        },
        [&] {
            auto form = std::make_unique<Form>("dialog", log);
            dialog = form.get();
            return std::unique_ptr<QWidget>(std::move(form));
        },
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(seenWhileRunning);
    EXPECT_EQ(log, (std::vector<std::string>{"shown main", "destroyed dialog", "destroyed main"}));
}

// Runs the program's start-up with the parameters and the environment's LANG; what it prints.
std::map<QString, QString> StartUp(const QStringList& parameters, const QString& lang) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
    environment.insert(QStringLiteral("LANG"), lang);
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(PONDREL_START_UP_PROBE), parameters);
    EXPECT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    std::map<QString, QString> printed;
    for (const QString& line :
         QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) {
            printed[line.left(equals)] = line.mid(equals + 1);
        }
    }
    return printed;
}

// Qt would act on options of its own among the parameters; they are the program's alone.
TEST(StartUpCommandLine, QtOptionsChangeNothingAndTheSwitchesAreRead) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile styleSheet(folder.filePath(QStringLiteral("red.qss")));
    ASSERT_TRUE(styleSheet.open(QIODevice::WriteOnly));
    styleSheet.write("QWidget { background: red; }");
    styleSheet.close();

    auto printed = StartUp({QStringLiteral("-qwindowtitle"), QStringLiteral("X"),
                            QStringLiteral("-reverse"), QStringLiteral("-stylesheet"),
                            styleSheet.fileName(), QStringLiteral("/ip=10.1.2.3")},
                           QStringLiteral("ja_JP.UTF-8"));
    EXPECT_EQ(printed[QStringLiteral("title")], QStringLiteral("Pondrel"));
    EXPECT_EQ(printed[QStringLiteral("direction")], QStringLiteral("ltr"));
    EXPECT_EQ(printed[QStringLiteral("stylesheet")], QString());
    EXPECT_EQ(printed[QStringLiteral("target")], QStringLiteral("10.1.2.3"));
}

// Message boxes and the save dialog are drawn in the forms' font: Japanese text would otherwise
// fall to a fixed-width Gothic face beside the forms' proportional one.
TEST(StartUpFont, BoxesAndTheSaveDialogDrawJapaneseInProportionalFaces) {
    auto printed = StartUp({}, QStringLiteral("ja_JP.UTF-8"));
    EXPECT_EQ(printed[QStringLiteral("box")], QStringLiteral("proportional"));
    EXPECT_EQ(printed[QStringLiteral("dialog")], QStringLiteral("proportional"));
}

} // namespace
} // namespace pondrel::testing
