// The account window against the reference server with 250 accounts: paging
// and the page buttons, search, adding, role changes, deletes, password
// settings, the protections of "admin" (checked on the server), the export
// read back by the workbook reader and by xlrd, and the import window.
#include "accounts/tformusermanage.h"
#include "formats/workbook/xlsworkbook.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "support/wireclient.h"
#include "ui/editgrid.h"
#include "ui/paging.h"
#include "uisupport/artifacts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {
const QString AdminPassword = QStringLiteral("admin-test-pw");
const QString DefaultPassword = QStringLiteral("907718");
using Col = TFormUserManage::Column;
} // namespace

class TestUserManage : public QObject
{
    Q_OBJECT

private:
    // Destroyed in reverse order by cleanup(): the window first, then the client it was built on,
    // then the server.
    std::unique_ptr<ReferenceServer> m_server;
    std::unique_ptr<ClientFixture> m_client;
    std::unique_ptr<TFormUserManage> m_window;

    // Returns null when the server refuses the login, so tests use the result as a yes/no check of
    // whether a password is accepted.
    std::unique_ptr<WireClient> wireAs(const QString &user, const QString &password)
    {
        return WireClient::loggedIn(m_server->tcpPort(), user, password);
    }
    // The stored list entry of one account ("" when it is gone).
    QString storedAccount(const QString &login)
    {
        // A separate admin connection reads the server's own state, independent of what the
        // window's grid shows; a failed login yields "<no login>" so that a comparison with an
        // empty string fails visibly.
        auto wire = wireAs("admin", AdminPassword);
        if (!wire)
            return "<no login>";
        // Searching by the login may list several accounts; matching the full "<nm>login</nm>"
        // picks the exact one.
        const QString list = wire->ask({"setting", "GetTeacherListSearch", login});
        const QString start = "<teacher><nm>" + login + "</nm>";
        const int at = list.indexOf(start);
        // The slice runs from the opening tag up to, but not including, "</teacher>", which is why
        // expected entries end at "</gd>".
        return at < 0 ? QString() : list.mid(at, list.indexOf("</teacher>", at) - at);
    }
    // Scans only the rows of the page now shown; an account on another page gives -1 just like a
    // deleted one.
    int rowOf(const QString &login)
    {
        for (int row = 0; row < m_window->grid()->rowCount(); ++row) {
            if (m_window->grid()->cellText(row, Col::LoginColumn) == login)
                return row;
        }
        return -1;
    }
    // Nothing reaches the window within a short while (no reply means no request).
    void expectNoMessage()
    {
        // A fixed 400 ms wait; if the failure message fires, it lists every dialog text joined by
        // '|'.
        QTest::qWait(400);
        QVERIFY2(m_client->dialogs.messages.isEmpty(), qPrintable(m_client->dialogs.texts().join('|')));
    }
    // Arguments follow the bar's left-to-right order: first, previous, next, last.
    void expectButtons(bool first, bool previous, bool next, bool last)
    {
        PagingBar *bar = m_window->pagingBar();
        QCOMPARE(bar->firstButton()->isEnabled(), first);
        QCOMPARE(bar->previousButton()->isEnabled(), previous);
        QCOMPARE(bar->nextButton()->isEnabled(), next);
        QCOMPARE(bar->lastButton()->isEnabled(), last);
    }

    // Dark pixels of a row's number in the row indicator column: a bold
    // number has more of them than the same number drawn plain.
    int numberInk(int row)
    {
        // Grabs only the header section of the given row, so the count depends on that row's
        // number and its drawing state alone; tests compare counts of the same row, never absolute
        // values.
        QHeaderView *header = m_window->grid()->verticalHeader();
        const QRect section(
            0, header->sectionViewportPosition(row), header->width(), header->sectionSize(row));
        const QImage image = header->viewport()->grab(section).toImage();
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                ink += qGray(image.pixel(x, y)) < 110 ? 1 : 0;
        }
        return ink;
    }

private slots:
    // Each case gets its own server with the 5 demo accounts and 245 more.
    void init()
    {
        m_server = std::make_unique<ReferenceServer>();
        // On failure, the server's error text is shown.
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        auto wire = wireAs("admin", AdminPassword);
        QVERIFY(wire);
        // All 245 inserts are sent before any reply is read, and the replies are then read in
        // order. Logins run t0000 to t0244, and the first three (t0000–t0002) get grade 高二, which
        // the export case relies on.
        for (int i = 0; i < 245; ++i) {
            QVERIFY(wire->sendLine(
                {"setting", "InsertOneTeacher", QStringLiteral("t%1").arg(i, 4, 10, QChar('0')),
                    QStringLiteral("教师%1").arg(i), "数学", "一中", i < 3 ? "高二" : "高一"}));
        }
        for (int i = 0; i < 245; ++i)
            QCOMPARE(wire->nextText(), QString("InOneTeacher&success"));
        // The client logs in as admin over both the web base URL and the TCP port before the
        // window is created on its context.
        m_client = std::make_unique<ClientFixture>(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(m_client->login("admin", AdminPassword));
        m_window = std::make_unique<TFormUserManage>(*m_client->context, m_client->window.get());
        m_window->show();
        // Waits for the first page of 100 rows; clearing the dialogs afterwards means no case sees
        // messages from loading.
        QTRY_COMPARE(m_window->grid()->rowCount(), 100);
        m_client->dialogs.clear();
    }
    void cleanup()
    {
        // The window is built on the client's context and parent window, so it must go before the
        // client.
        m_window.reset();
        m_client.reset();
        m_server.reset();
    }

    // 250 accounts at 100 per page give three pages, the last holding 50 rows.
    void pagesThroughThreePages()
    {
        PagingBar *bar = m_window->pagingBar();
        QCOMPARE(m_window->windowTitle(), QString("用户管理"));
        QVERIFY(bar->totalLabel()->isVisible());
        QCOMPARE(bar->totalLabel()->text(), QString("总数: 250"));
        QCOMPARE(bar->positionLabel()->text(), QString("位置:1/3"));
        // On the first page only next and last are enabled; on the middle page all four are; on
        // the last only first and previous.
        expectButtons(false, false, true, true);
        QCOMPARE(m_window->grid()->cellText(0, Col::LoginColumn), QString("admin"));
        QCOMPARE(m_window->grid()->cellText(0, Col::RoleColumn), QString("管理员"));

        QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
        QTRY_COMPARE(bar->positionLabel()->text(), QString("位置:2/3"));
        QCOMPARE(m_window->grid()->rowCount(), 100);
        expectButtons(true, true, true, true);

        QTest::mouseClick(bar->lastButton(), Qt::LeftButton);
        QTRY_COMPARE(bar->positionLabel()->text(), QString("位置:3/3"));
        QTRY_COMPARE(m_window->grid()->rowCount(), 50);
        expectButtons(true, true, false, false);
        saveScreenshot(m_window.get(), "usermanage_last_page");

        QTest::mouseClick(bar->previousButton(), Qt::LeftButton);
        QTRY_COMPARE(bar->positionLabel()->text(), QString("位置:2/3"));
        QTest::mouseClick(bar->firstButton(), Qt::LeftButton);
        QTRY_COMPARE(bar->positionLabel()->text(), QString("位置:1/3"));
        expectButtons(false, false, true, true);

        // Spaces around the term still find the five logins t0240 to t0244, all on one page, so
        // every page button is disabled.
        m_window->searchEdit()->setText(" t024 ");
        QTest::mouseClick(m_window->button("查找"), Qt::LeftButton);
        QTRY_COMPARE(m_window->grid()->rowCount(), 5);
        QCOMPARE(bar->positionLabel()->text(), QString("位置:1/1"));
        expectButtons(false, false, false, false);
        // Showing everything again returns to the paged list of 100 rows.
        QTest::mouseClick(m_window->button("显示全部"), Qt::LeftButton);
        QTRY_COMPARE(m_window->grid()->rowCount(), 100);
    }

    void rowNumbersHeadedAndSelectedInBold()
    {
        EditGrid *grid = m_window->grid();
        QHeaderView *header = grid->verticalHeader();
        QVERIFY(header->isVisible());
        // The corner button is the grid's direct child button in the top-left corner, above the
        // row numbers.
        auto *corner = grid->findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(corner);
        QCOMPARE(corner->text(), QString("序号"));
        // Its width must fit the whole heading so that the text is not clipped.
        QVERIFY(corner->width() >= corner->fontMetrics().horizontalAdvance("序号"));
        // The heading is drawn: the corner has ink.
        const QImage cornerImage = corner->grab().toImage();
        int cornerInk = 0;
        for (int y = 0; y < cornerImage.height(); ++y) {
            for (int x = 0; x < cornerImage.width(); ++x)
                cornerInk += qGray(cornerImage.pixel(x, y)) < 110 ? 1 : 0;
        }
        QVERIFY(cornerInk > 10);
        // Numbered from 1 on every page.
        QCOMPARE(grid->model()->headerData(0, Qt::Vertical).toString(), QString("1"));
        QCOMPARE(grid->model()->headerData(99, Qt::Vertical).toString(), QString("100"));

        // Row 4 (number "5") plain, then selected with a click, then plain again
        // when another row is chosen by its number.
        QTest::mouseClick(
            grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
        QTRY_COMPARE(grid->currentRow(), 1);
        const int plain = numberInk(4);
        const int plainEight = numberInk(7);
        QTest::mouseClick(
            grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(4, 0)).center());
        QTRY_COMPARE(grid->currentRow(), 4);
        const int chosen = numberInk(4);
        QVERIFY2(chosen > plain, qPrintable(QStringLiteral("%1 vs %2").arg(chosen).arg(plain)));
        saveScreenshot(m_window.get(), "usermanage_selected_row");
        // A click on a row number selects that row, bold too.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->width() / 2, header->sectionViewportPosition(7) + header->sectionSize(7) / 2));
        QTRY_COMPARE(grid->currentRow(), 7);
        // Row 4 returns to exactly its plain count once the selection moves away.
        QCOMPARE(numberInk(4), plain);
        QVERIFY(numberInk(7) > plainEight);
    }

    void addsOneAccount()
    {
        m_window->addOneBox()->setChecked(true);
        QVERIFY(m_window->addGroup()->isVisible());
        // The padded login is stored as "newone", as the server entry below shows.
        m_window->loginEdit()->setText(" newone ");
        m_window->fullNameEdit()->setText("张三");
        m_window->subjectEdit()->setText("语文");
        m_window->schoolEdit()->setText("二中");
        m_window->gradeEdit()->setText("高三");
        QTest::mouseClick(m_window->addButton(), Qt::LeftButton);
        QTRY_COMPARE(m_client->dialogs.lastText(), QString("保存成功,密码为907718 !"));
        QCOMPARE(m_client->dialogs.messages.last().caption, QString("网上阅卷客户端"));
        // After a successful add the login field is emptied, but the school is kept for the next
        // entry.
        QVERIFY(m_window->loginEdit()->text().isEmpty());
        QCOMPARE(m_window->schoolEdit()->text(), QString("二中"));
        // A new account gets the role 普通教师 by default.
        QCOMPARE(storedAccount("newone"),
            QString("<teacher><nm>newone</nm><rlnm>张三</rlnm><js>普通教师</js>"
                    "<kemu>语文</kemu><sc>二中</sc><gd>高三</gd>"));
        QVERIFY(wireAs("newone", DefaultPassword));

        m_client->dialogs.clear();
        // teacher1 is one of the demo accounts, so the server answers that the user already
        // exists.
        m_window->loginEdit()->setText("teacher1");
        QTest::mouseClick(m_window->addButton(), Qt::LeftButton);
        QTRY_COMPARE(m_client->dialogs.lastText(), QString("用户已经存在!"));
        m_window->addOneBox()->setChecked(false);
        QVERIFY(!m_window->addGroup()->isVisible());
    }

    // Each row is refused in the window: the login admin, a three-byte login, and a school of
    // blanks.
    void refusedAddsSendNothing_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("school");
        QTest::newRow("admin") << "admin"
                               << "一中";
        QTest::newRow("3 bytes") << "abc"
                                 << "一中";
        QTest::newRow("empty school") << "newtwo"
                                      << "  ";
    }
    void refusedAddsSendNothing()
    {
        QFETCH(QString, login);
        QFETCH(QString, school);
        m_window->loginEdit()->setText(login);
        m_window->schoolEdit()->setText(school);
        m_window->gradeEdit()->setText("高一");
        // Called directly with the add box left unchecked; the check is that nothing reaches the
        // server, not that the button works.
        m_window->addOne();
        expectNoMessage();
        // admin already exists on the server, so only the other logins are checked for absence.
        if (login != "admin")
            QCOMPARE(storedAccount(login), QString());
    }

    // The dialog fixture answers each question from the answers queue in order; here one change is
    // declined and one confirmed.
    void rolesChangeOnConfirmation()
    {
        EditGrid *grid = m_window->grid();
        const int row = rowOf("t0001");
        QVERIFY(row >= 0);
        m_client->dialogs.answers.enqueue(false);
        grid->setCellText(row, Col::RoleColumn, "学科组长");
        QCOMPARE(m_client->dialogs.questions, QStringList{"确定要改变的t0001角色么?"});
        expectNoMessage();
        // A declined change leaves the typed role in the grid while the server keeps 普通教师.
        QCOMPARE(grid->cellText(row, Col::RoleColumn), QString("学科组长"));
        QVERIFY(storedAccount("t0001").contains("<js>普通教师</js>"));

        m_client->dialogs.answers.enqueue(true);
        grid->setCellText(row, Col::RoleColumn, "质检员");
        QTRY_COMPARE(m_client->dialogs.lastText(), QString("保存成功!"));
        QVERIFY(storedAccount("t0001").contains("<js>质检员</js>"));
    }

    void adminIsNeverChanged()
    {
        EditGrid *grid = m_window->grid();
        const QString before = storedAccount("admin");
        QVERIFY(before.contains("<js>管理员</js>"));
        const int row = rowOf("admin");
        QVERIFY(row >= 0);
        // One yes answer each for the role change, the password reset and the delete.
        for (int i = 0; i < 3; ++i)
            m_client->dialogs.answers.enqueue(true);
        grid->setCellText(row, Col::RoleColumn, "普通教师");
        grid->setCurrentCell(row, Col::LoginColumn);
        m_window->resetPassword();
        m_window->deleteSelected();
        // All three questions are asked, yet no request follows: the server entry, the row and the
        // password of admin stay as they were.
        QCOMPARE(m_client->dialogs.questions.size(), 3);
        expectNoMessage();
        QCOMPARE(rowOf("admin"), row);
        QCOMPARE(storedAccount("admin"), before);
        QVERIFY(wireAs("admin", AdminPassword));
    }

    void deletesOneAndAllMarkers()
    {
        EditGrid *grid = m_window->grid();
        const int row = rowOf("t0003");
        QVERIFY(row >= 0);
        grid->setCurrentCell(row, Col::LoginColumn);
        // A declined delete leaves the row in place.
        m_client->dialogs.answers.enqueue(false);
        m_window->deleteSelected();
        QCOMPARE(rowOf("t0003"), row);
        m_client->dialogs.answers.enqueue(true);
        QTest::mouseClick(m_window->button("删除选中"), Qt::LeftButton);
        QCOMPARE(m_client->dialogs.questions.last(), QString("确定要删除t0003么?"));
        QCOMPARE(rowOf("t0003"), -1); // at once, before the reply
        QTRY_COMPARE(m_client->dialogs.lastText(), QString("删除成功!"));
        QCOMPARE(storedAccount("t0003"), QString());

        m_client->dialogs.clear();
        m_client->dialogs.answers.enqueue(true);
        // The bulk delete leaves admin and manager1, so both the grid and the total shrink to 2.
        QTest::mouseClick(m_window->button("删除非管理员账号"), Qt::LeftButton);
        QCOMPARE(m_client->dialogs.questions.last(), QString("确定要批量删除非管理员账号么?"));
        QTRY_COMPARE(m_client->dialogs.lastText(), QString("删除成功!"));
        QTRY_COMPARE(grid->rowCount(), 2);
        QCOMPARE(m_window->pagingBar()->totalLabel()->text(), QString("总数: 2"));
        QVERIFY(rowOf("admin") >= 0 && rowOf("manager1") >= 0);
    }

    // Each row pairs a reply frame with the message the window must show, or none at all. For
    // deleteTeacher the command's letter case does not matter, but only "succes" counts as success
    // and "success" shows failure. A PwSetting reply with "SUCCESS" counts as success. Unknown
    // commands and a one-byte frame show nothing.
    void deleteReplyWordsAreExact_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("succes") << QByteArray("deleteTeacher&succes") << "删除成功!";
        QTest::newRow("success is a failure") << QByteArray("deleteTeacher&success") << "删除失败!";
        QTest::newRow("letter case of the word") << QByteArray("DELETETEACHER&succes") << "删除成功!";
        QTest::newRow("save failure") << QByteArray("SaveTeacher&failure") << "保存失败!";
        QTest::newRow("password") << QByteArray("PwSetting&SUCCESS") << "密码设定成功!";
        QTest::newRow("ignored") << QByteArray("somethingElse&x") << QString();
        QTest::newRow("one byte") << QByteArray("d") << QString();
    }
    void deleteReplyWordsAreExact()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        // The frame is fed straight to the window, with no server involved.
        m_window->ProcessFrame(reply);
        QCOMPARE(m_client->dialogs.lastText(), shown);
    }

    void passwordSettings()
    {
        // After trimming, "abcd" has four characters, one short of the minimum, so t0002 still
        // logs in with the default password.
        m_window->passwordEdit()->setText(" abcd ");
        m_window->setCustomPassword();
        QCOMPARE(m_client->dialogs.lastText(), QString("密码长度至少为5位!"));
        QVERIFY(wireAs("t0002", DefaultPassword));

        m_window->passwordEdit()->setText(" abcde ");
        m_window->setCustomPassword();
        // Both messages are expected in order: the refusal kept from before and the later success.
        QTRY_COMPARE(m_client->dialogs.texts(), QStringList({"密码长度至少为5位!", "密码设定成功!"}));
        QVERIFY(wireAs("t0002", "abcde"));

        m_client->dialogs.clear();
        const int row = rowOf("t0002");
        m_window->grid()->setCurrentCell(row, Col::LoginColumn);
        m_client->dialogs.answers.enqueue(true);
        QTest::mouseClick(m_window->button("重置密码"), Qt::LeftButton);
        // The question names the account and the password it will get.
        QCOMPARE(m_client->dialogs.questions.last(), QString("确定要重置t0002密码么? 重置后密码为907718"));
        QTRY_COMPARE(m_client->dialogs.lastText(), QString("密码设定成功!"));
        QVERIFY(wireAs("t0002", DefaultPassword));

        m_client->dialogs.clear();
        m_window->setRandomPasswords();
        QTRY_COMPARE(m_client->dialogs.lastText(), QString("密码设定成功!"));
        // After random passwords, t0002 no longer accepts the default password.
        QVERIFY(!wireAs("t0002", DefaultPassword));
    }

    void exportsTheServersSpreadsheet()
    {
        QTemporaryDir dir;
        const QString chosen = dir.filePath("accounts");
        // The chosen name has no extension; the file is read back at that name plus ".xls".
        m_client->dialogs.fileNames.enqueue(chosen);
        m_window->exportGradeEdit()->setText("高二");
        QTest::mouseClick(m_window->button("导出账号"), Qt::LeftButton);
        QTRY_COMPARE(m_client->dialogs.lastText(), QString("下载成功!"));
        const QString path = chosen + ".xls";
        moheng::workbook::XlsWorkbook book;
        QVERIFY2(book.open(path), qPrintable(book.errorString()));
        auto *sheet = book.sheet(1);
        // With the grade filter 高二, only t0000 to t0002 are exported, so the sheet has one heading
        // row plus three rows. The workbook reader is 1-based: row 4 is t0002 and column 6 holds
        // the grade.
        QCOMPARE(sheet->UsedRange().rows, 4);
        QCOMPARE(sheet->cellValue(1, 1), QString("登录名"));
        QCOMPARE(sheet->cellValue(4, 1), QString("t0002"));
        QCOMPARE(sheet->cellValue(4, 6), QString("高二"));

        QProcess python;
        // xlrd is 0-based, so its row 2 is the third exported row, t0001, followed by its name in
        // column 1.
        python.start("/usr/bin/python3",
            {"-c",
                "import sys, xlrd\n"
                "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                "print(s.nrows, s.cell_value(2, 0), s.cell_value(2, 1))\n",
                path});
        // Allows the interpreter up to 20 s to finish.
        QVERIFY(python.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), QString("4 t0001 教师1"));

        // Cancelling the file dialog sends nothing.
        m_client->dialogs.clear();
        // The one queued file name was used by the first export, so this click finds none.
        QTest::mouseClick(m_window->button("导出账号"), Qt::LeftButton);
        expectNoMessage();
    }

    void importOpensItsWindow()
    {
        QString caption;
        // The callback runs on the next modal window, records its title and closes it so that the
        // button's handler can return.
        ClientFixture::onNextModal([&caption](QWidget *window) {
            caption = window->windowTitle();
            window->close();
        });
        QTest::mouseClick(m_window->button("导入账号"), Qt::LeftButton);
        QCOMPARE(caption, QString("导入教师名单"));
        // The window owns the connection again afterwards.
        QTest::mouseClick(m_window->pagingBar()->nextButton(), Qt::LeftButton);
        QTRY_COMPARE(m_window->pagingBar()->positionLabel()->text(), QString("位置:2/3"));
    }
};

// Creates the application and runs each private slot as a case; the moc include is needed because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestUserManage)
#include "test_usermanage.moc"
