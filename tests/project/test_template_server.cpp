// 题组管理 against the reference server with its demo exam: the project
// list, the demo's printed front page with the question groups, sub-regions
// and objective blocks drawn on it, at 1366 x 768 with every control on
// screen; a screenshot is kept for people to look at.
#include "project/templatepage.h"
#include "project/tformmanage.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "ui/imageview/imageview.h"
#include "uisupport/artifacts.h"

#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {
const QString AdminPassword = QStringLiteral("admin-test-pw");
const QString Exam = QStringLiteral("2026年高二期末联考(高二)");
} // namespace

class TestTemplateServer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReferenceServer> m_server;
    std::unique_ptr<ClientFixture> m_client;

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<ReferenceServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        m_client = std::make_unique<ClientFixture>(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(m_client->login("admin", AdminPassword));
    }
    void cleanupTestCase()
    {
        m_client.reset();
        m_server.reset();
    }

    void demoTemplateOnSchoolScreen()
    {
        TFormManage window(*m_client->context, nullptr, m_client->window.get());
        window.resize(1366, 768);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.projectChooser()->findText(Exam) >= 0, 10000);
        window.projectChooser()->setCurrentIndex(window.projectChooser()->findText(Exam));
        QTRY_VERIFY(window.subjectChooser()->findText(QStringLiteral("数学")) >= 0);
        window.subjectChooser()->setCurrentIndex(window.subjectChooser()->findText(QStringLiteral("数学")));
        window.button(QStringLiteral("正面"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(window.page().loadedSubject(), QStringLiteral("数学"), 10000);

        // Both printed sides: the question groups, the sub-regions of the
        // group written in blocks, the objective blocks.
        QMap<QString, int> kinds;
        const auto count = [&] {
            for (const auto &object : window.view()->Objects())
                ++kinds[object.name];
        };
        count();
        window.button(QStringLiteral("背面"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.view()->Objects().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.view()->Objects().isEmpty(), 10000);
        count();
        QVERIFY2(kinds.value("tizu") >= 3, qPrintable(QStringList(kinds.keys()).join(',')));
        QVERIFY2(kinds.value("zi_tizu") >= 2, qPrintable(QString::number(kinds.value("zi_tizu"))));
        QVERIFY(kinds.value("danxuan") + kinds.value("duoxuan") >= 1);
        window.button(QStringLiteral("正面"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.view()->Objects().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.view()->Objects().isEmpty(), 10000);
        QVERIFY(window.button(QStringLiteral("保存"))->isEnabled());

        // Nothing past a 1366 x 768 screen, every button on it.
        // The window can shrink to the screen (its client area is set to the
        // screen's size here) and never asks for more.
        QVERIFY2(window.minimumSizeHint().width() <= 1366 && window.minimumSizeHint().height() <= 768,
            qPrintable(QStringLiteral("needs %1 x %2")
                           .arg(window.minimumSizeHint().width())
                           .arg(window.minimumSizeHint().height())));
        QCOMPARE(window.size(), QSize(1366, 768));
        const QRect screen(QPoint(0, 0), QSize(1366, 768));
        for (QPushButton *button : window.findChildren<QPushButton *>()) {
            if (!button->isVisible())
                continue;
            const QRect on(button->mapTo(&window, QPoint(0, 0)), button->size());
            QVERIFY2(screen.contains(on), qPrintable(button->text()));
        }
        QVERIFY(!saveScreenshot(&window, QStringLiteral("tformmanage_demo_1366x768")).isEmpty());
    }
};

QTEST_MAIN(TestTemplateServer)
#include "test_template_server.moc"
