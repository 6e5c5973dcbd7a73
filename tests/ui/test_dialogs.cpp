// The real question boxes: the buttons and the preselected button each kind
// of question asks for, Qt's standard buttons in Chinese once the client's
// translations are loaded, and captions wide enough not to be cut.
#include "ui/dialogs.h"
#include "ui/translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadQtTranslations(*QCoreApplication::instance())); }

    void questionBoxes_data()
    {
        QTest::addColumn<int>("answers");
        QTest::addColumn<int>("preselect");
        QTest::addColumn<QString>("acceptText");
        QTest::addColumn<QString>("rejectText");
        QTest::addColumn<bool>("acceptIsDefault");
        QTest::newRow("OK/Cancel, OK preselected")
            << int(Dialogs::Answers::OkCancel) << int(Dialogs::Preselect::Accept) << "确定"
            << "取消" << true;
        QTest::newRow("OK/Cancel, Cancel preselected")
            << int(Dialogs::Answers::OkCancel) << int(Dialogs::Preselect::Reject) << "确定"
            << "取消" << false;
        QTest::newRow("Yes/No, Yes preselected")
            << int(Dialogs::Answers::YesNo) << int(Dialogs::Preselect::Accept) << "是"
            << "否" << true;
    }
    void questionBoxes()
    {
        QFETCH(int, answers);
        QFETCH(int, preselect);
        QFETCH(QString, acceptText);
        QFETCH(QString, rejectText);
        QFETCH(bool, acceptIsDefault);
        const QString caption = QStringLiteral("网上阅卷客户端");
        std::unique_ptr<QMessageBox> box(QtDialogs::questionBox(
            nullptr, QStringLiteral("2"), caption, Dialogs::Answers(answers), Dialogs::Preselect(preselect)));
        const bool yesNo = Dialogs::Answers(answers) == Dialogs::Answers::YesNo;
        QAbstractButton *accept = box->button(yesNo ? QMessageBox::Yes : QMessageBox::Ok);
        QAbstractButton *reject = box->button(yesNo ? QMessageBox::No : QMessageBox::Cancel);
        QVERIFY(accept && reject);
        QCOMPARE(box->buttons().size(), 2);
        // The translated text, without the mnemonic Qt may add.
        QCOMPARE(accept->text().remove(QLatin1Char('&')).section(QLatin1Char('('), 0, 0), acceptText);
        QCOMPARE(reject->text().remove(QLatin1Char('&')).section(QLatin1Char('('), 0, 0), rejectText);
        QCOMPARE(box->defaultButton(), acceptIsDefault ? accept : reject);
        QCOMPARE(box->escapeButton(), reject);

        // Enter presses the preselected button.
        int result = -1;
        QTimer::singleShot(0, box.get(), [&] { QTest::keyClick(box.get(), Qt::Key_Return); });
        result = box->exec();
        QCOMPARE(result == QMessageBox::Yes || result == QMessageBox::Ok, acceptIsDefault);

        // A one-character text leaves the box wide enough for its caption.
        box->show();
        QApplication::processEvents();
        QVERIFY(box->width() > box->fontMetrics().horizontalAdvance(caption) + 60);
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
