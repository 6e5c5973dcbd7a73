/*
 * Reads the marks the reference server stored and waits on the workstation's state. marksOf
 * queries the database with sqliteQuery, while panelTitle and waitForPaper read the live widgets.
 */
#include "markingcheck.h"

#include "marking/tformyuejuan.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "ui/imageview/imageview.h"

#include <QGroupBox>
#include <QTest>

QString marksOf(const ReferenceServer &server, const QString &page)
{
    // The ordered subquery sets the order in which SQLite's group_concat joins the rows.
    return sqliteQuery(server.databasePath(),
        QStringLiteral(
            "SELECT group_concat(p.number || ':' || m.pass || ':' || m.marker || ':' || m.score, ' ')"
            " FROM (SELECT * FROM mk_marks ORDER BY paper_id, pass) m"
            " JOIN mk_papers p ON p.id = m.paper_id JOIN mk_groups g ON g.id = p.group_id"
            " WHERE g.page_key = '%1'")
            .arg(page));
}

QString panelTitle(TFormYueJuan *ws)
{
    return ws->findChild<QGroupBox *>(QStringLiteral("image_panel"))->title();
}

void typeScore(TFormYueJuan *ws, const QString &keys)
{
    QTest::keyClicks(ws->SjView, keys);
    QTest::keyClick(ws->SjView, Qt::Key_Return);
}

bool waitForPaper(TFormYueJuan *ws, int marked)
{
    return QTest::qWaitFor(
        [&] {
            // All three conditions must hold at once within 10 s: an image is shown, a score
            // object or sub-question mode is present, and the count of marked papers matches.
            return !ws->SjView->IsEmpty()
                && (ws->is_fenbu || ws->SjView->GetObjFromName(QStringLiteral("score")) >= 0)
                && panelTitle(ws).contains(QStringLiteral("【您已阅数:%1】").arg(marked));
        },
        10000);
}
