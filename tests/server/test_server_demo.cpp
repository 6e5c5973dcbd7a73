// The demo exam on a real server over TCP: the marker's tree, one paper of
// every kind of group with its header, group-4 images read back with libtiff
// (and saved as PNG for a look), arbitration, and how many papers a marker
// misses while others hold them: held papers come back when their marker's
// last connection closes and when the server restarts.
#include "core/gbk.h"
#include "server/app/commandline.h"
#include "server/demo/handwriting.h"
#include "support/referenceserver.h"
#include "support/wireclient.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <tiffio.h>

#include <cstring>
#include <memory>
#include <optional>

namespace {

// Every account logged in through connectAs uses this password.
const QString Password = QStringLiteral("907718");
const QString Exam = QStringLiteral("2026年高二期末联考");
const QString Math = QStringLiteral("数学");
const QString Chinese = QStringLiteral("语文");
// Passed to the server as demoExaminees; it is also the expected <allsj> count and the number of
// papers one marker can mark in a group.
constexpr int Examinees = 8;

// The three values that name a question group in next and score requests.
struct Group
{
    QString subject, name, page;
};

// Steps is used for the held-paper counts; Twice is the double-marked group, whose papers carry
// <sp>.
const Group Steps{Math, QStringLiteral("第18题"), QStringLiteral("gk26sx18")};
const Group Twice{Math, QStringLiteral("第21题"), QStringLiteral("gk26sx21")};

QByteArray ask(WireClient &client, const QStringList &fields)
{
    // An empty frame when sending fails, which then fails every isPaper or missed check.
    return client.sendLine(fields) ? client.nextFrame() : QByteArray();
}

QStringList next(const Group &group)
{
    return {"yuejuan", "next", Exam, group.subject, group.name, group.page};
}

QStringList score(const Group &group, const QString &value)
{
    // The reply to a score is the marker's next paper, or the isover frame when none is left.
    return {"yuejuan", "score", Exam, group.subject, value, group.page, ""};
}

std::unique_ptr<WireClient> connectAs(const ReferenceServer &server, const QString &user)
{
    auto client = std::make_unique<WireClient>();
    // An empty login reply counts as a failed login, and either failure gives a null pointer the
    // tests check.
    if (!client->connectTo(server.tcpPort()) || client->login(user, Password).isEmpty())
        return nullptr;
    return client;
}

// "isover" N, or empty when the frame is something else.
std::optional<int> missed(const QByteArray &frame)
{
    // Only a frame of 40 to 100 bytes is read as a count; a paper frame is longer than 200 bytes.
    if (frame.size() < 40 || frame.size() > 100 || !frame.startsWith("isover"))
        return std::nullopt;
    bool ok = false;
    // The count sits in the first 40 bytes after "isover": "isover2" padded with spaces to 40
    // trims to "isover2", and mid(6) gives 2.
    const int n = frame.left(40).trimmed().mid(6).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

bool isPaper(const QByteArray &frame)
{
    // A paper frame has a 100-byte header, a 100-byte second slot and then a TIFF, whose
    // little-endian magic II*\0 starts at byte 200.
    return frame.size() > 200 && frame.mid(200, 4) == QByteArray("II*\0", 4);
}

QByteArray image(const QByteArray &frame)
{
    return frame.mid(200);
}

// Asks until a paper comes: the server learns of a closed connection a
// moment after the client closed it.
QByteArray waitForPaper(WireClient &client, const Group &group)
{
    // Polls every 50 ms for at most 5 seconds and returns the last frame when no paper came, so
    // the caller must still check it.
    QByteArray frame;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        frame = ask(client, next(group));
        if (isPaper(frame))
            return frame;
        QTest::qWait(50);
    }
    return frame;
}

// A G4 TIFF in memory, read back with libtiff.
struct Decoded
{
    // Empty when the image decoded fully; the other fields are only meaningful then.
    QString error;
    int width = 0, height = 0;
    double blackShare = 0;
    QImage picture; // 1 bit, black ink
};

struct Memory
{
    QByteArray bytes;
    // The read cursor that the libtiff callbacks below move.
    toff_t position = 0;
};

Decoded decodeTiff(const QByteArray &bytes)
{
    // libtiff reads through the callbacks, each given a pointer to this Memory as its handle.
    Memory memory{bytes, 0};
    auto read = [](thandle_t h, tdata_t data, tsize_t size) -> tsize_t {
        auto *m = static_cast<Memory *>(h);
        // The count is cut to what remains and never goes below 0: with 10 bytes at position 8, a
        // read of 5 returns 2.
        const tsize_t n
            = std::max<tsize_t>(0, std::min<tsize_t>(size, tsize_t(m->bytes.size()) - tsize_t(m->position)));
        std::memcpy(data, m->bytes.constData() + m->position, size_t(n));
        m->position += toff_t(n);
        return n;
    };
    // The image is opened read only, so writes are refused.
    auto write = [](thandle_t, tdata_t, tsize_t) -> tsize_t { return 0; };
    auto seek = [](thandle_t h, toff_t offset, int whence) -> toff_t {
        auto *m = static_cast<Memory *>(h);
        // The base is 0 for SEEK_SET, the cursor for SEEK_CUR and the end otherwise; the offset is
        // added to it.
        m->position = (whence == SEEK_SET          ? 0
                              : whence == SEEK_CUR ? m->position
                                                   : toff_t(m->bytes.size()))
            + offset;
        return m->position;
    };
    auto close = [](thandle_t) { return 0; };
    auto size = [](thandle_t h) { return toff_t(static_cast<Memory *>(h)->bytes.size()); };
    auto map = [](thandle_t, tdata_t *, toff_t *) { return 0; };
    auto unmap = [](thandle_t, tdata_t, toff_t) {};
    Decoded result;
    // The m in "rm" keeps libtiff from mapping the file, and map returning 0 declines mapping as
    // well.
    TIFF *tif = TIFFClientOpen("paper.tif", "rm", &memory, read, write, seek, close, size, map, unmap);
    if (!tif) {
        result.error = QStringLiteral("libtiff cannot open it");
        return result;
    }
    uint32_t width = 0, height = 0;
    uint16_t compression = 0, bits = 0, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // Only 1-bit group-4 fax images are accepted; any other kind is reported with its compression
    // and bit depth.
    if (compression != COMPRESSION_CCITTFAX4 || bits != 1) {
        result.error = QStringLiteral("compression %1, %2 bits").arg(compression).arg(bits);
        TIFFClose(tif);
        return result;
    }
    result.width = int(width);
    result.height = int(height);
    result.picture = QImage(result.width, result.height, QImage::Format_Mono);
    // Index 0 is white and 1 black, so in Format_Mono a set bit is ink.
    result.picture.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)}); // bit 1 = ink
    QByteArray line(TIFFScanlineSize(tif), 0);
    qint64 black = 0;
    for (uint32_t y = 0; y < height; ++y) {
        // A line that fails to decode stops the loop with the error set; the share is still
        // computed from the lines read.
        if (TIFFReadScanline(tif, line.data(), y, 0) != 1) {
            result.error = QStringLiteral("scanline %1 does not decode").arg(y);
            break;
        }
        auto *row = reinterpret_cast<uchar *>(line.data());
        // With MinIsBlack a 0 bit is black, so the bytes are inverted to make 1 mean ink either
        // way; row points into the same bytes.
        if (photometric == PHOTOMETRIC_MINISBLACK) {
            for (auto &byte : line)
                byte = char(~uchar(byte));
        }
        for (uint32_t x = 0; x < width; ++x)
            black += (row[x >> 3] >> (7 - (x & 7))) & 1;
        // A row is (width + 7) / 8 bytes: 250 bytes for a width of 2000.
        std::memcpy(result.picture.scanLine(int(y)), row, size_t((width + 7) / 8));
    }
    TIFFClose(tif);
    result.blackShare = double(black) / (double(width) * height);
    return result;
}

QString artifacts()
{
    // MOHENG_ARTIFACTS chooses where the PNGs go, the temporary directory otherwise; it is created
    // if missing.
    const QString dir = qEnvironmentVariable("MOHENG_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(dir);
    return dir;
}

} // namespace

class TestServerDemo : public QObject
{
    Q_OBJECT

private:
    // A small pool of papers keeps loops over every examinee short.
    ReferenceServer::Options demoOptions()
    {
        ReferenceServer::Options options;
        options.demoExaminees = Examinees;
        // Papers of a closed connection go back to the pool at once here;
        // the grace period has its own test (test_server_holds).
        options.extraArgs = {"--hold-grace", "0"};
        return options;
    }
    ReferenceServer server{demoOptions()};
    QString m_serverFor; // the test function the running server was started for

private slots:
    // A fresh server per test function; the rows of one function share it
    // (they work in different groups).
    void init()
    {
        // These two functions need no server, and later rows of the function already started reuse
        // its server, so start() runs once per other function.
        const QString function = QString::fromLatin1(QTest::currentTestFunction());
        if (function == QLatin1String("examineesOnTheCommandLine")
            || function == QLatin1String("strokesWithoutACjkFont") || function == m_serverFor)
            return;
        m_serverFor = function;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
    }
    void cleanupTestCase() { server.kill(); }

    void examineesOnTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // 300 is the default; 0 and 5001 are refused as well as a value that is not a number.
        QTest::addColumn<int>("examinees"); // 0: refused
        QTest::newRow("default") << QStringList{} << 300;
        QTest::newRow("a few") << QStringList{"--demo-examinees", "12"} << 12;
        QTest::newRow("none") << QStringList{"--demo-examinees", "0"} << 0;
        QTest::newRow("too many") << QStringList{"--demo-examinees", "5001"} << 0;
        QTest::newRow("not a number") << QStringList{"--demo-examinees", "3x"} << 0;
    }
    void examineesOnTheCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, examinees);
        const auto result
            = moheng::server::parseCommandLine(QStringList{"moheng-server", "--db", "x.db"} + arguments);
        if (examinees == 0) {
            // A refused value leaves options empty, and the message must name the option.
            QVERIFY(!result.options);
            QVERIFY2(result.message.contains("--demo-examinees"), qPrintable(result.message));
        } else {
            QVERIFY2(result.options, qPrintable(result.message));
            QCOMPARE(result.options->demoExaminees, examinees);
        }
    }

    void strokesWithoutACjkFont()
    {
        using namespace moheng::server;
        AnswerSheet sheet;
        sheet.width = 2000;
        sheet.height = 300;
        sheet.label = QStringLiteral("18.");
        sheet.text = QStringList{QStringLiteral("解：由正弦定理得 sinB=3/10，\n因为b<a，所以B为锐角。")};
        // With the normal configuration a font file is found, so the empty name below comes only
        // from the empty configuration.
        QVERIFY(!HandwritingRenderer().fontFile().isEmpty());
        // A font configuration that knows no fonts at all.
        QTemporaryDir dir;
        const QString config = dir.filePath("fonts.conf");
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The configuration has a cache directory but no font directories.
        file.write("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + dir.path().toUtf8()
            + "</cachedir></fontconfig>\n");
        file.close();
        // qgetenv returns a null array when the variable is unset, so the old state can be
        // restored exactly, unset or set.
        const QByteArray saved = qgetenv("FONTCONFIG_FILE");
        qputenv("FONTCONFIG_FILE", QFile::encodeName(config));
        // The variable is only set while the renderer is built, so the font is chosen at
        // construction.
        HandwritingRenderer strokes;
        saved.isNull() ? qunsetenv("FONTCONFIG_FILE") : qputenv("FONTCONFIG_FILE", saved);
        QCOMPARE(strokes.fontFile(), QString());
        // Without a font the sheet must still decode as a 2000 by 300 image with ink on it.
        const Decoded decoded = decodeTiff(strokes.renderTiff(sheet));
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        QCOMPARE(QSize(decoded.width, decoded.height), QSize(2000, 300));
        QVERIFY2(decoded.blackShare > 0.004 && decoded.blackShare < 0.2,
            qPrintable(QString::number(decoded.blackShare)));
        QVERIFY(decoded.picture.save(QDir(artifacts()).filePath("demo_strokes.png")));
    }

    void markerTreeListsBothSubjects()
    {
        auto teacher = connectAs(server, "teacher1");
        QVERIFY(teacher);
        // The tree reply is GBK, decoded before searching for the Chinese names.
        const QString tree = moheng::fromGbk(ask(*teacher, {"getyuejuaninfo", "main", "form"}));
        // The small demo project stays first, unchanged.
        QVERIFY2(tree.startsWith(QStringLiteral("getyuejuaninfosuccess&<xm name=\"2026期末考试\">")),
            qPrintable(tree));
        // The demo project comes first, so the exam's <xm> must lie past position 0.
        const qsizetype exam = tree.indexOf(QStringLiteral("<xm name=\"%1\">").arg(Exam));
        QVERIFY2(exam > 0, qPrintable(tree));
        const QString examTree = tree.mid(exam);
        const qsizetype math = examTree.indexOf(QStringLiteral("<subject name=数学>"));
        const qsizetype chinese = examTree.indexOf(QStringLiteral("<subject name=语文>"));
        QVERIFY(math > 0 && chinese > math);
        const QStringList groups{
            "<tizu name=第17题><max_score page=gk26sx17>12</max_score></tizu><tizu "
            "yjxx=第17题><bc>2</bc><zntj>T</zntj></yjxx>",
            "<tizu name=第18题><max_score page=gk26sx18>10</max_score></tizu><tizu "
            "yjxx=第18题><bc>3</bc><zntj>T</zntj></yjxx>",
            "<tizu name=第19题><max_score page=gk26sx19>12</max_score></tizu>",
            "<tizu name=第20题><max_score page=gk26sx20>12</max_score></tizu><tizu "
            "yjxx=第20题><bc>1</bc><zntj>F</zntj></yjxx>",
            "<tizu name=第21题><max_score page=gk26sx21>12</max_score></tizu>",
            "<tizu name=第16题><max_score page=gk26yw16>6</max_score></tizu>",
            "<tizu name=作文><max_score page=gk26yw23>60</max_score></tizu><tizu "
            "yjxx=作文><bc>1</bc><zntj>F</zntj></yjxx>",
        };
        for (const QString &group : groups) {
            const qsizetype at = examTree.indexOf(group);
            QVERIFY2(at > math, qPrintable(group));
            // 数学 groups before 语文, 语文 groups after it.
            QCOMPARE(at > chinese, group.contains("yw"));
        }
    }

    void paperOfEveryKind_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("header"); // besides the counters
        QTest::addColumn<QString>("secondSlot"); // sub-questions and block heights
        QTest::addColumn<QSize>("size");
        QTest::newRow("step 2") << "teacher1" << Math << "第17题"
                                << "gk26sx17"
                                << ""
                                << "" << QSize(2200, 500);
        QTest::newRow("step 3 of 10") << "teacher2" << Math << "第18题"
                                      << "gk26sx18"
                                      << ""
                                      << "" << QSize(2000, 300);
        QTest::newRow("sub-questions") << "teacher1" << Math << "第19题"
                                       << "gk26sx19"
                                       << ""
                                       << "<19.1:4><19.2:4><19.3:4>" << QSize(2480, 900);
        QTest::newRow("blocks") << "teacher2" << Math << "第20题"
                                << "gk26sx20"
                                << ""
                                << "(400)(400)(400)" << QSize(2480, 1200);
        QTest::newRow("double marking") << "teacher1" << Math << "第21题"
                                        << "gk26sx21"
                                        << "<sp>1</sp>"
                                        << "" << QSize(2480, 700);
        QTest::newRow("reading") << "teacher3" << Chinese << "第16题"
                                 << "gk26yw16"
                                 << ""
                                 << "" << QSize(2000, 300);
        QTest::newRow("essay") << "teacher3" << Chinese << "作文"
                               << "gk26yw23"
                               << ""
                               << "" << QSize(2480, 1200);
    }
    void paperOfEveryKind()
    {
        QFETCH(QString, user);
        QFETCH(QString, subject);
        QFETCH(QString, group);
        QFETCH(QString, page);
        QFETCH(QString, header);
        QFETCH(QString, secondSlot);
        QFETCH(QSize, size);
        auto teacher = connectAs(server, user);
        QVERIFY(teacher);
        const QByteArray frame = ask(*teacher, next({subject, group, page}));
        QVERIFY2(isPaper(frame), frame.left(100).constData());
        // The header is the first 100 bytes; it starts with any extra tags and the <allsj> count
        // and ends with zero papers marked and a zero average.
        const QString head = moheng::fromGbk(frame.left(100)).trimmed();
        QVERIFY2(
            head.startsWith(header + QStringLiteral("<allsj>%1</allsj>").arg(Examinees)), qPrintable(head));
        QVERIFY2(head.endsWith("<yiyue>0</yiyue><avgscore>0</avgscore>"), qPrintable(head));
        // Bytes 100 to 199 hold the sub-questions or block heights, blank for other groups.
        QCOMPARE(moheng::fromGbk(frame.mid(100, 100)).trimmed(), secondSlot);

        const Decoded decoded = decodeTiff(image(frame));
        QVERIFY2(decoded.error.isEmpty(), qPrintable(decoded.error));
        QCOMPARE(QSize(decoded.width, decoded.height), size);
        // Writing on ruled paper: some ink, mostly paper.
        QVERIFY2(decoded.blackShare > 0.004 && decoded.blackShare < 0.2,
            qPrintable(QString::number(decoded.blackShare)));
        QVERIFY(decoded.picture.save(QDir(artifacts()).filePath(QStringLiteral("demo_%1.png").arg(page))));

        // Papers of one group differ from one examinee to the next.
        const QByteArray following = ask(
            *teacher, score(Group{subject, group, page}, secondSlot.startsWith('<') ? "<1><1><1>" : "2"));
        QVERIFY(isPaper(following));
        QVERIFY(image(following) != image(frame));
    }

    void arbitrationAfterMarksFarApart()
    {
        auto first = connectAs(server, "teacher1");
        auto second = connectAs(server, "teacher2");
        auto arbitrator = connectAs(server, "teacher3");
        QVERIFY(first && second && arbitrator);
        // Nothing to arbitrate yet.
        QCOMPARE(missed(ask(*arbitrator, next(Twice))), std::optional<int>(0));
        QByteArray frame = ask(*first, next(Twice));
        // Each score is answered with the next paper, and each of the 8 papers is marked first,
        // shown by <sp>1</sp>.
        for (int i = 0; i < Examinees; ++i) {
            QVERIFY(moheng::fromGbk(frame.left(100)).startsWith("<sp>1</sp>"));
            frame = ask(*first, score(Twice, "1"));
        }
        // After the eighth score teacher1 gets isover: no paper is left for him and none was
        // missed.
        QCOMPARE(missed(frame), std::optional<int>(0));
        frame = ask(*second, next(Twice));
        QVERIFY(moheng::fromGbk(frame.left(100)).startsWith("<sp>2</sp>"));
        const QByteArray paper = image(frame);
        // A second mark of 10 against the first mark of 1 sends the paper to arbitration.
        ask(*second, score(Twice, "10"));
        frame = ask(*arbitrator, next(Twice));
        QVERIFY(isPaper(frame));
        QVERIFY(moheng::fromGbk(frame.left(100)).startsWith("<is_zhongcai>"));
        // The second slot names both markers with their marks, and the image is the paper teacher2
        // marked.
        QCOMPARE(moheng::fromGbk(frame.mid(100, 100)).trimmed(),
            QStringLiteral("<1p er=teacher1>1</1p><2p er=teacher2>10</2p>"));
        QCOMPARE(image(frame), paper);
    }

    void missedWhileAnotherMarkerHoldsPapers()
    {
        auto holder = connectAs(server, "teacher1");
        auto holderAgain = connectAs(server, "teacher1");
        auto other = connectAs(server, "teacher2");
        QVERIFY(holder && holderAgain && other);
        const QByteArray held = image(ask(*holder, next(Steps)));
        // Each connection is shown its own paper, also for the same marker.
        const QByteArray heldAgain = image(ask(*holderAgain, next(Steps)));
        QVERIFY(!heldAgain.isEmpty() && heldAgain != held);

        QByteArray frame = ask(*other, next(Steps));
        // Two of the 8 papers are held, so teacher2 marks the 6 others, none of them a held one.
        for (int i = 2; i < Examinees; ++i) {
            QVERIFY(isPaper(frame));
            QVERIFY(image(frame) != held && image(frame) != heldAgain);
            frame = ask(*other, score(Steps, "3"));
        }
        QCOMPARE(missed(frame), std::optional<int>(2));
        // Two papers are held elsewhere, so teacher2 is told isover with 2, padded with spaces to
        // 40 bytes.
        QCOMPARE(frame.left(40), QByteArray("isover2").leftJustified(40, ' '));

        // A connection that closes gives its paper back (no grace here),
        // while the marker's other connection keeps its own.
        holder->close();
        frame = waitForPaper(*other, Steps);
        QVERIFY2(isPaper(frame), frame.left(40).constData());
        QCOMPARE(image(frame), held);
        // After marking the returned paper one is still held by holderAgain, so 1 is missed.
        QCOMPARE(missed(ask(*other, score(Steps, "9"))), std::optional<int>(1));
        holderAgain->close();
        frame = waitForPaper(*other, Steps);
        QVERIFY2(isPaper(frame), frame.left(40).constData());
        QCOMPARE(image(frame), heldAgain);
        // Both held papers were returned and marked, so nothing is missed.
        QCOMPARE(missed(ask(*other, score(Steps, "9"))), std::optional<int>(0));
    }

    void missedCountsOnlyWhatTheMarkerCouldMark()
    {
        auto first = connectAs(server, "teacher1");
        auto second = connectAs(server, "teacher2");
        QVERIFY(first && second);
        // The first next and the 8 scores that follow finish teacher1's first marks of the group.
        ask(*first, next(Twice));
        for (int i = 0; i < Examinees; ++i)
            ask(*first, score(Twice, "6"));
        // teacher2 holds a second mark of a paper teacher1 marked first:
        // teacher1 could never mark it, so he misses nothing.
        QVERIFY(isPaper(ask(*second, next(Twice))));
        QCOMPARE(missed(ask(*first, next(Twice))), std::optional<int>(0));
    }

    void restartGivesHeldPapersBack()
    {
        auto holder = connectAs(server, "teacher1");
        QVERIFY(holder);
        // The server started fresh for this function, so teacher1 holds the group's first paper.
        const QByteArray held = image(ask(*holder, next(Steps)));
        QVERIFY(!held.isEmpty());
        // The server is killed while the paper is still held, with the connection open.
        server.kill();
        QVERIFY2(server.restart(), qPrintable(server.errorText()));
        auto other = connectAs(server, "teacher2");
        QVERIFY(other);
        // teacher2's first paper after the restart is the one teacher1 was holding.
        QCOMPARE(image(ask(*other, next(Steps))), held);
    }
};

QTEST_MAIN(TestServerDemo)
#include "test_server_demo.moc"
