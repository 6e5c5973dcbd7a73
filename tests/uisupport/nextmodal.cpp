#include "uisupport/nextmodal.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>

void onNextModalWidget(std::function<bool(QWidget *)> action, int deadlineMs)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    const QDeadlineTimer deadline(deadlineMs);
    // The failure belongs to the test that set up the watch, and only while it runs.
    const QByteArray test = QTest::currentTestFunction();
    QObject::connect(
        poll, &QTimer::timeout, poll, [poll, action = std::move(action), deadline, test, deadlineMs] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                // Stopped first: the action may open a modal loop of its own.
                poll->stop();
                if (action(modal)) {
                    poll->deleteLater();
                    return;
                }
                poll->start();
            }
            if (!deadline.hasExpired())
                return;
            poll->stop();
            poll->deleteLater();
            const QByteArray message
                = "no modal window to answer appeared within " + QByteArray::number(deadlineMs) + " ms";
            if (QTest::currentTestFunction() && test == QTest::currentTestFunction())
                QTest::qFail(message.constData(), __FILE__, __LINE__);
            else
                qWarning("%s (set up by %s)", message.constData(), test.constData());
        });
    poll->start();
}
