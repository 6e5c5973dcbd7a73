// The progress windows' requests read into what they ask for, or refused.
#include "server/protocol/progressrequests.h"

#include <QtTest>

using namespace moheng::server;

// Each row hands a field list to the decoder that its operation field selects. The test joins what
// was read with slashes and compares it, or compares an empty string on refusal.
class TestServerProgressFields : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("read"); // what was read, "" when refused
        auto row = [](const char *name, const QStringList &values, const QString &read) {
            QTest::newRow(name) << values << read;
        };
        row("project", {"setting", "getYjProgress", "期末"}, "期末");
        // A project made of only a space is refused like an empty one, and extra fields after a
        // project are refused too.
        row("project empty", {"setting", "getYjProgress", " "}, "");
        row("project missing", {"setting", "getYjProgress"}, "");
        row("project and more", {"setting", "getYjProgress", "期末", "x"}, "");
        row("subject", {"setting", "getYjSingleProgress", "期末", "数学"}, "期末/数学");
        row("subject empty", {"setting", "getYjSingleProgress", "期末", ""}, "");
        row("group", {"setting", "getYjTizuDetail", "期末", "数学", "sx13"}, "期末/数学/sx13");
        row("group key empty", {"setting", "getYjTizuDetail", "期末", "数学", ""}, "");
        row("group short", {"setting", "getYjTizuDetail", "期末", "数学"}, "");
        row("number", {"setting", "getTizuUserListDetail", "期末", "数学", "12"}, "期末/数学/12");
        // The group number must be a positive plain decimal. Zero, a minus or plus sign, letters
        // and a 19-digit value are all refused.
        row("number zero", {"setting", "getTizuUserListDetail", "期末", "数学", "0"}, "");
        row("number negative", {"setting", "getTizuUserListDetail", "期末", "数学", "-3"}, "");
        row("number with sign", {"setting", "getTizuUserListDetail", "期末", "数学", "+3"}, "");
        row("number not decimal", {"setting", "getTizuUserListDetail", "期末", "数学", "sx13"}, "");
        row("number too long", {"setting", "getTizuUserListDetail", "期末", "数学", "1234567890123456789"},
            "");
    }
    void requests()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, read);
        QString got;
        QString error;
        // Every row has at least two fields. A row whose operation is none of the first three goes
        // to the not-started decoder.
        const QString operation = fields.at(1);
        if (operation == "getYjProgress") {
            const auto r = decodeProjectProgress(fields);
            // value is dereferenced only after the result tests true, that is, when something was
            // read.
            got = r ? *r.value : QString();
            error = r.error;
        } else if (operation == "getYjSingleProgress") {
            const auto r = decodeSubjectProgress(fields);
            got = r ? r.value->project + '/' + r.value->subject : QString();
            error = r.error;
        } else if (operation == "getYjTizuDetail") {
            const auto r = decodeGroupDetail(fields);
            got = r ? r.value->project + '/' + r.value->subject + '/' + r.value->pageKey : QString();
            error = r.error;
        } else {
            const auto r = decodeNotStartedRequest(fields);
            got = r ? r.value->project + '/' + r.value->subject + '/' + QString::number(r.value->groupNumber)
                    : QString();
            error = r.error;
        }
        QCOMPARE(got, read);
        // A refusal always says why.
        QCOMPARE(error.isEmpty(), !read.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestServerProgressFields)
#include "test_server_progressfields.moc"
