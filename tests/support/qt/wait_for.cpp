/*
 * Spins the event loop in 10 ms slices until done() holds or 20 seconds pass, then asks done()
 * once more for the result.
 */
#include "tests/support/qt/wait_for.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace pondrel::testing {

bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer limit(20000);
    while (!done() && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

} // namespace pondrel::testing
