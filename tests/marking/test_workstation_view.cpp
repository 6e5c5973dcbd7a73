// The workstation's view tools driven through the real window with QTest
// keys and clicks, against a scripted server on loopback: arrow keys, the
// background colour, full screen, the screenshot (read back with
// QImageReader, its quality from the file's quantisation tables), zoom, the
// 180-degree turn, and the score object across zoom, scrolling and papers.
#include "core/gbk.h"
#include "ui/imageview/imageview.h"
#include "ui/imageview/objectpainter.h"
#include "uisupport/artifacts.h"
#include "workstationfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// A white image with a black block, so that turning it shows.
QImage blockImage(int width, int height, const QRect &block)
{
    // Grayscale8 stores qRgb(0, 0, 0) as grey 0. The loops run to bottom() and right() inclusive,
    // so QRect(100, 80, 60, 60) blackens x 100..159 and y 80..139.
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = block.top(); y <= block.bottom(); ++y)
        for (int x = block.left(); x <= block.right(); ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    return image;
}

// The first luminance quantisation table of a JPEG file (DQT segment, table 0).
QList<int> lumaTable(const QByteArray &jpeg)
{
    // Walks the JPEG marker segments from offset 2, just past the two-byte start-of-image marker.
    // The i + 4 bound keeps the marker and both length bytes inside the data.
    for (int i = 2; i + 4 < jpeg.size();) {
        // Where a segment should begin, a byte other than 0xFF means the walk has lost the segment
        // chain. The empty list then makes the comparison with the standard table fail.
        if (uchar(jpeg[i]) != 0xFF)
            return {};
        const uchar marker = uchar(jpeg[i + 1]);
        // The segment length is big-endian and counts its own two bytes but not the marker, so the
        // next segment starts at i + 2 + length.
        const int length = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
        if (marker == 0xDB) {
            // One DQT segment may carry several tables back to back, so this walks them up to the
            // segment's end at i + 2 + length.
            for (int at = i + 4; at < i + 2 + length;) {
                // The high nibble of the table's first byte is the precision (0 for 8-bit entries,
                // nonzero for 16-bit), and the low nibble is the table id.
                const int precision = uchar(jpeg[at]) >> 4;
                const int id = uchar(jpeg[at]) & 15;
                QList<int> table;
                // The 64 entries are kept in the order the file stores them, so the result
                // compares directly with standardLumaTable(). Sixteen-bit entries are read
                // big-endian.
                for (int k = 0; k < 64; ++k)
                    table << (precision ? (uchar(jpeg[at + 1 + 2 * k]) << 8) | uchar(jpeg[at + 2 + 2 * k])
                                        : uchar(jpeg[at + 1 + k]));
                if (id == 0)
                    return table;
                // Skips this table: one id byte plus 64 or 128 entry bytes.
                at += 1 + 64 * (precision ? 2 : 1);
            }
        }
        // Entropy-coded data follows the start-of-scan marker and cannot be walked by segment
        // length. Stopping here with an empty list means no table 0 came before the scan.
        if (marker == 0xDA)
            return {};
        // Jumps over the marker's two bytes plus the segment's length.
        i += 2 + length;
    }
    // The data ended without a table 0 and without a scan.
    return {};
}

// The standard luminance table, which quality 50 uses unscaled, in the
// zigzag order of the file.
QList<int> standardLumaTable()
{
    // Row-major order, 8 entries per row.
    static const int natural[64] = {16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13,
        16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55,
        64, 81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    // Entry k gives the row-major index of the k-th coefficient in the file's order.
    static const int zigzag[64] = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40,
        48, 41, 34, 27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44,
        51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    QList<int> table;
    // Result entry k is natural[zigzag[k]], which turns the row-major table into file order to
    // match what lumaTable() reads.
    for (int k : zigzag)
        table << natural[k];
    return table;
}

bool isRed(QRgb p)
{
    // The loose bounds let red drawn into a compressed JPEG still count, while white, black and
    // grey fail because their green and blue are as high as their red.
    return qRed(p) > 150 && qGreen(p) < 110 && qBlue(p) < 110;
}

// The rightmost column with red in the band of rows, -1 when none.
int redRightEdge(const QImage &image, const QRect &band)
{
    // Scans columns from the band's right edge leftwards and returns at the first column that
    // holds any red pixel. Both band edges are inclusive.
    for (int x = band.right(); x >= band.left(); --x)
        for (int y = band.top(); y <= band.bottom(); ++y)
            if (isRed(image.pixel(x, y)))
                return x;
    return -1;
}

// Both edges of the area are inclusive, so QRect(0, 70, 900, 330) covers rows 70..399 of a 400-row
// image.
int redCount(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += isRed(image.pixel(x, y));
    return count;
}

// Where a point of the image is on the screen, relative to the view's corner.
QPoint screenOf(TImageV *view, const QPoint &bitmapPos)
{
    // Goes through the view's bitmap-to-screen conversions, so the result holds only for the
    // current zoom and scroll. Callers recompute it after each SetZoom or SetViewXY.
    return QPoint(view->XBmp2Scr(bitmapPos.x()), view->YBmp2Scr(bitmapPos.y()));
}

QWidget *dockArea(const Station &s)
{
    // The parent of the image panel is the widget whose geometry the full-screen test compares
    // before, during and after full screen.
    return s.child<QGroupBox>(QStringLiteral("image_panel"))->parentWidget();
}

void triggerFlag(const Station &s, const QString &text)
{
    // Triggers each action of the flag button's menu whose text matches exactly. With no match,
    // nothing happens.
    for (QAction *action : s.child<QPushButton>(QStringLiteral("btn_flag"))->menu()->actions())
        if (action->text() == text)
            action->trigger();
}

} // namespace

class TestWorkstationView : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs an arrow key with the unit step it is expected to scroll the view by.
    void arrowKeysScrollOneLine_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QPoint>("direction");
        QTest::newRow("left") << int(Qt::Key_Left) << QPoint(-1, 0);
        QTest::newRow("right") << int(Qt::Key_Right) << QPoint(1, 0);
        QTest::newRow("up") << int(Qt::Key_Up) << QPoint(0, -1);
        QTest::newRow("down") << int(Qt::Key_Down) << QPoint(0, 1);
    }
    void arrowKeysScrollOneLine()
    {
        QFETCH(int, key);
        QFETCH(QPoint, direction);
        Station s;
        // A 3000 × 3000 paper leaves room to scroll one line in any direction from (1000, 1000).
        QVERIFY(s.open("10", "0", paper(defaultCounters(), QString(), tiffOf(3000, 3000))));
        TImageV *view = s.ws->SjView;
        // The zoom is set before the view position, so that position and the one-line step are
        // counted in image pixels at 100 %.
        view->SetZoom(100);
        view->SetViewXY(1000, 1000);
        // Starts a score so the test can show that an arrow key neither clears it nor submits it.
        QTest::keyClicks(view, "7");
        const QPoint before(view->ViewX(), view->ViewY());
        // Records the score object's screen place before the key, to check that it stays put on
        // the screen while the image under it scrolls.
        const QPoint scoreOnScreen = screenOf(view, view->GetObjRect(s.scoreObject()).topLeft());
        QTest::keyClick(view, Qt::Key(key));
        // One line: 20 screen pixels, which at 100 % are 20 image pixels.
        QCOMPARE(QPoint(view->ViewX(), view->ViewY()) - before, direction * 20);
        // The score object goes along with the view, its text untouched.
        QCOMPARE(screenOf(view, view->GetObjRect(s.scoreObject()).topLeft()), scoreOnScreen);
        QCOMPARE(s.scoreShown(), QStringLiteral("7"));
        // The fixture's record of what went to the server stays empty after the arrow key.
        QCOMPARE(s.sent(), QString());
    }

    void backgroundColour_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("a colour chosen") << true;
        QTest::newRow("dialog cancelled") << false;
    }
    void backgroundColour()
    {
        QFETCH(bool, chosen);
        // The paper pixel (250, 150) lies outside the block and (130, 110) inside it, as the check
        // below relies on.
        const QByteArray image = tiffOf(blockImage(300, 200, QRect(100, 80, 60, 60)));
        Station s;
        QVERIFY(s.open("10", "0", paper(defaultCounters(), QString(), image)));
        TImageV *view = s.ws->SjView;
        view->SetZoom(100);
        const QColor colour(40, 120, 220);
        // The colour dialog is answered through the dialogs interface; none queued is a cancel.
        if (chosen)
            s.dialogs.colours.enqueue(colour);
        QTest::mouseClick(s.child<QToolButton>(QStringLiteral("btn_backcolor")), Qt::LeftButton);
        // Waits until exactly one colour dialog was offered, whichever way it was answered.
        const auto answered = [&] { return s.dialogs.offeredColours.size() == 1; };
        QTRY_VERIFY(answered());
        // The window's flag follows whether a colour came back.
        QCOMPARE(s.ws->is_set_backcolor, chosen);
        // The expected paper colour is the chosen colour, or plain white when the dialog was
        // cancelled.
        const QRgb white = chosen ? colour.rgb() : qRgb(255, 255, 255);
        auto check = [&](const QString &picture) {
            // Grabs the viewport as painted, so the check sees screen pixels rather than the image
            // data.
            const QImage shown = view->viewport()->grab().toImage();
            if (chosen)
                saveScreenshot(view, picture);
            // White paper shows the colour; black writing stays black.
            QCOMPARE(shown.pixel(screenOf(view, QPoint(250, 150))), white);
            QCOMPARE(shown.pixel(screenOf(view, QPoint(130, 110))), qRgb(0, 0, 0));
        };
        check(QStringLiteral("workstation_background"));
        // The next paper keeps it.
        QTest::keyClicks(view, "5");
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(s.next(paper(defaultCounters(), QString(), image)));
        check(QStringLiteral("workstation_background_next"));
    }

    void fullScreen_data()
    {
        QTest::addColumn<QString>("enter"); // "F", "f" or the 全屏 button
        QTest::addColumn<QString>("leave"); // "F", "Esc" or the button
        QTest::newRow("F, F") << "F"
                              << "F";
        QTest::newRow("f, Esc") << "f"
                                << "Esc";
        QTest::newRow("F, Esc") << "F"
                                << "Esc";
        QTest::newRow("button, button") << "button"
                                        << "button";
        QTest::newRow("button, Esc") << "button"
                                     << "Esc";
    }
    void fullScreen()
    {
        QFETCH(QString, enter);
        QFETCH(QString, leave);
        Station s;
        // No paper is passed here, unlike the other tests.
        QVERIFY(s.open("10", "0"));
        // Wide enough for the annotation bar, so that showing it does not
        // widen the window.
        s.ws->resize(1400, 800);
        // Lets the resize and its layout take effect before the dock's normal geometry is
        // recorded.
        QApplication::processEvents();
        QWidget *dock = dockArea(s);
        auto *button = s.child<QToolButton>(QStringLiteral("btn_fullscreen"));
        // Each "how" from the data is turned into an action: a button click, an Escape key, or the
        // key of its first character. That way "F" and "f" reach the view as different keys.
        auto press = [&](const QString &how) {
            if (how == QStringLiteral("button"))
                QTest::mouseClick(button, Qt::LeftButton);
            else if (how == QStringLiteral("Esc"))
                QTest::keyClick(s.ws->SjView, Qt::Key_Escape);
            else
                QTest::keyClick(s.ws->SjView, how.at(0).toLatin1());
        };
        // Kept so that leaving full screen can be checked to bring the dock back exactly where it
        // was.
        const QRect before = dock->geometry();
        press(enter);
        QVERIFY(s.ws->is_fullscreen);
        const QSize screen = s.ws->screen()->size();
        // Full screen covers the whole screen and pushes the dock 30 pixels above the top edge, so
        // that strip is hidden. On a 1920 × 1080 screen the expected rect is (0, -30, 1920, 1110).
        QCOMPARE(dock->geometry(), QRect(0, -30, screen.width(), screen.height() + 30));
        // The tool group, 退出 and 横排 stay in front of it.
        const QObjectList order = s.ws->children();
        for (QWidget *w : {button->parentWidget(), static_cast<QWidget *>(s.child<QPushButton>("btn_exit")),
                 static_cast<QWidget *>(s.child<QPushButton>("btn_hengpai"))})
            QVERIFY2(order.indexOf(w) > order.indexOf(dock), qPrintable(w->objectName()));
        // A bar shown meanwhile does not pull the image back into the window.
        s.child<QCheckBox>(QStringLiteral("chk_pizhu"))->setChecked(true);
        QApplication::processEvents();
        QCOMPARE(dock->geometry(), QRect(0, -30, screen.width(), screen.height() + 30));
        s.child<QCheckBox>(QStringLiteral("chk_pizhu"))->setChecked(false);
        QApplication::processEvents();
        saveScreenshot(s.ws.get(), QStringLiteral("workstation_fullscreen"));
        // Leaves full screen by the route chosen in the data row.
        press(leave);
        QApplication::processEvents();
        QVERIFY(!s.ws->is_fullscreen);
        QCOMPARE(dock->geometry(), before);
        // Esc never closes the window, and marking goes on.
        QVERIFY(s.ws->isVisible());
        QTest::keyClicks(s.ws->SjView, "4");
        QTest::keyClick(s.ws->SjView, Qt::Key_Return);
        // A GBK-encoded score request for 4 reaching the server proves that keys still go to the
        // view after leaving full screen.
        QVERIFY(s.peer.waitForReceived(moheng::toGbk(QStringLiteral("yuejuan&score&期末&数学&4&k1&\r\n"))));
    }

    void escapeInSubQuestionFieldKeepsWindow()
    {
        Station s;
        // Two sub-question records, each with a maximum of 5, so that the sub-question field A0
        // exists to take the Escape.
        QVERIFY(s.open("10", "0", paper(defaultCounters(), "<1:5><2:5>")));
        auto *field = s.child<QLineEdit>(QStringLiteral("A0"));
        field->setFocus();
        // Escape goes to the sub-question field rather than to the view, and must not close the
        // window.
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(s.ws->isVisible());
    }

    void screenshot_data()
    {
        QTest::addColumn<QString>("mode"); // typed, marks, review, sub
        QTest::addColumn<QString>("given"); // the name the save dialog returns
        QTest::addColumn<QString>("saved"); // the file written
        QTest::addColumn<QString>("score"); // the text after "样卷 得分:"
        // In every row the saved file ends in .jpg, whatever extension the dialog returned.
        QTest::newRow("typed score") << "typed"
                                     << "a.jpg"
                                     << "a.jpg"
                                     << "7";
        // A name with another extension is saved with .jpg in its place, and the name as given is
        // never written.
        QTest::newRow("another extension") << "typed"
                                           << "b.png"
                                           << "b.jpg"
                                           << "7";
        // Names starting with c go through the flag menu's entry instead of the button, so this
        // row covers the menu path.
        QTest::newRow("no extension, from the menu") << "typed"
                                                     << "c"
                                                     << "c.jpg"
                                                     << "7";
        // Two mouse clicks with a step of 1 give a score of 2.
        QTest::newRow("mouse marks") << "marks"
                                     << "d.jpg"
                                     << "d.jpg"
                                     << "2";
        // In review mode the score comes from the stored score of the review paper the server
        // sends.
        QTest::newRow("review") << "review"
                                << "e.jpg"
                                << "e.jpg"
                                << "7.5";
        // The score text lists the filled sub-questions numbered from 1 and leaves out the empty
        // second field, starting with a space.
        QTest::newRow("sub-questions") << "sub"
                                       << "f.jpg"
                                       << "f.jpg"
                                       << " 1:4 3:2.5";
    }
    void screenshot()
    {
        QFETCH(QString, mode);
        QFETCH(QString, given);
        QFETCH(QString, saved);
        QFETCH(QString, score);
        Station s;
        const bool sub = mode == QStringLiteral("sub");
        // The "sub" mode gets three sub-question fields. The 900 × 400 paper is also the size the
        // shot must have, since the shot is of the paper and not of the viewport.
        QVERIFY(s.open("10", "0", paper(defaultCounters(), sub ? "<1:5><2:5><3:5>" : "", tiffOf(900, 400))));
        TImageV *view = s.ws->SjView;
        view->SetZoom(100);
        QTemporaryDir out;
        // Queues the file name the save dialog will return, then asks for the shot through the
        // menu for names starting with c and through the button otherwise. "blank.jpg" takes the
        // button.
        auto shoot = [&](const QString &name) {
            s.dialogs.fileNames.enqueue(out.filePath(name));
            if (name.startsWith(QLatin1Char('c')))
                triggerFlag(s, QStringLiteral("【截屏保存】"));
            else
                QTest::mouseClick(s.child<QPushButton>(QStringLiteral("btn_screenshot")), Qt::LeftButton);
        };
        // The paper without a score first: the caption alone.
        shoot(QStringLiteral("blank.jpg"));
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("blank.jpg"))));
        if (mode == QStringLiteral("typed")) {
            QTest::keyClicks(view, "7");
        } else if (mode == QStringLiteral("marks")) {
            s.child<QCheckBox>(QStringLiteral("chk_mouse"))->setChecked(true);
            s.child<QDoubleSpinBox>(QStringLiteral("spin_step"))->setValue(1);
            // Both clicks land on the same image point. Together they bring the score to 2.
            s.clickImage(QPoint(500, 250));
            s.clickImage(QPoint(500, 250));
            QCOMPARE(s.scoreShown(), QStringLiteral("2"));
        } else if (mode == QStringLiteral("review")) {
            s.child<QCheckBox>(QStringLiteral("chk_huiping"))->setChecked(true);
            // Checking the review box sends a back_last request. The test waits for it before
            // writing the review paper frame with a stored score of 7.5.
            QVERIFY(s.peer.waitForReceived("back_last"));
            s.peer.writeFrame(reviewPaper(QStringLiteral("7.5"), QString(), tiffOf(900, 400)));
            // The review score object appears only once the frame has been handled, so its
            // presence is the sign that the review paper is shown.
            QTRY_VERIFY(s.ws->SjView->GetObjFromName(QStringLiteral("o_score")) >= 0);
            // The zoom is set again so that the review paper is shot at 100 % like the others.
            view->SetZoom(100);
        } else {
            // Fields A0 and A2 are filled and A1 is left empty, which gives the " 1:4 3:2.5" score
            // text.
            s.child<QLineEdit>(QStringLiteral("A0"))->setText(QStringLiteral("4"));
            s.child<QLineEdit>(QStringLiteral("A2"))->setText(QStringLiteral("2.5"));
        }
        shoot(given);
        // When the extension was replaced, the name as given must not exist as well.
        if (given != saved)
            QVERIFY(!QFile::exists(out.filePath(given)));
        QImageReader reader(out.filePath(saved));
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage shot = reader.read();
        // The shot has the paper's own size, independent of the viewport.
        QCOMPARE(shot.size(), QSize(900, 400));
        QFile file(out.filePath(saved));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The standard table appears unscaled only at quality 50, so equality shows the shot was
        // encoded at that quality.
        QCOMPARE(lumaTable(file.readAll()), standardLumaTable()); // quality 50
        // The caption in red bold at the top left, and nothing of the view's
        // own objects (score object, marks) elsewhere.
        const QRect band(0, 0, 900, 60);
        // The caption drawn in red must reach past x = 200 within the top 60 rows.
        const int right = redRightEdge(shot, band);
        QVERIFY(right > 200);
        // No red anywhere in rows 70..399, so neither the score object nor mouse marks were drawn
        // into the file.
        QCOMPARE(redCount(shot, QRect(0, 70, 900, 330)), 0);
        {
            const QImage blank(out.filePath(QStringLiteral("blank.jpg")));
            const int blankRight = redRightEdge(blank, band);
            // "样卷 得分:" is drawn the same; the score runs on to the right,
            // wider for a longer score.
            QVERIFY(blankRight > 200);
            // Each character of the score must add more than 15 pixels to the caption's right
            // edge: over 15 for "7", over 150 for " 1:4 3:2.5".
            QVERIFY2(
                right > blankRight + 15 * int(score.size()), qPrintable(QString::number(right - blankRight)));
            // The compared area stops 40 pixels short of the blank shot's right edge, leaving out
            // the end of the caption where the score text begins. Equal red counts show the fixed
            // text is drawn identically.
            const QRect caption(0, 0, blankRight - 40, 60);
            QCOMPARE(redCount(shot, caption), redCount(blank, caption));
        }
        saveScreenshot(s.ws.get(), QStringLiteral("workstation_screenshot_") + mode);
        const QString kept
            = artifactsDir() + QStringLiteral("/workstation_screenshot_") + mode + QStringLiteral(".jpg");
        // QFile::copy does not overwrite an existing file, so an earlier artifact is removed
        // first.
        QFile::remove(kept);
        QFile::copy(out.filePath(saved), kept);
    }

    void screenshotOverwrite_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("OK") << true;
        QTest::newRow("cancel") << false;
    }
    void screenshotOverwrite()
    {
        QFETCH(bool, overwrite);
        Station s;
        QVERIFY(s.open("10", "0"));
        QTemporaryDir out;
        const QString name = out.filePath(QStringLiteral("shot.jpg"));
        {
            // Creates the target file beforehand with known contents, so that the overwrite
            // question is asked.
            QFile old(name);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        s.dialogs.fileNames.enqueue(name);
        s.dialogs.answers.enqueue(overwrite);
        // Clears the question log so that only the question from this click is counted.
        s.dialogs.questions.clear();
        QTest::mouseClick(s.child<QPushButton>(QStringLiteral("btn_screenshot")), Qt::LeftButton);
        // Exactly one question is asked, the overwrite question.
        QCOMPARE(s.dialogs.questions, QStringList{QStringLiteral("文件已存在,覆盖点确定,放弃点取消!")});
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The old contents survive exactly when the question was answered with cancel.
        QCOMPARE(file.readAll() == "old", !overwrite);
        // Without a paper shown there is nothing to save and nothing is asked.
        s.dialogs.fileNames.enqueue(out.filePath(QStringLiteral("none.jpg")));
        QTest::keyClicks(s.ws->SjView, "3");
        QTest::keyClick(s.ws->SjView, Qt::Key_Return);
        // Waits for the end of the submitted score request. The scripted server sends no next
        // paper, so none is shown when the button is clicked.
        QVERIFY(s.peer.waitForReceived("\r\n"));
        QTest::mouseClick(s.child<QPushButton>(QStringLiteral("btn_screenshot")), Qt::LeftButton);
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("none.jpg"))));
    }

    void zoomButtons_data()
    {
        QTest::addColumn<QString>("clicks"); // + zoom in, - zoom out
        QTest::addColumn<double>("zoom");
        // A click on zoom-in multiplies the zoom by 1.25 and one on zoom-out by 0.8. So 100
        // becomes 125, then 156.25, or 80, then 64, and 125 × 0.8 brings it back to 100.
        QTest::newRow("in") << "+" << 125.0;
        QTest::newRow("in, in") << "++" << 156.25;
        QTest::newRow("out") << "-" << 80.0;
        QTest::newRow("out, out") << "--" << 64.0;
        QTest::newRow("in, out") << "+-" << 100.0;
    }
    void zoomButtons()
    {
        QFETCH(QString, clicks);
        QFETCH(double, zoom);
        Station s;
        QVERIFY(s.open("10", "0", paper(defaultCounters(), QString(), tiffOf(1600, 1200))));
        TImageV *view = s.ws->SjView;
        view->SetZoom(100);
        const int h = s.scoreObject();
        // Moves the score object to (200, 100) and emits the move signal as a drag by the user
        // would, so that the view takes the new place as chosen.
        view->SetObjLeft(h, 200);
        view->SetObjTop(h, 100);
        emit view->objectMoveResize(h);
        // Records the score object's screen offset from the image origin. At 100 % before any
        // scroll, the image origin is the viewport's corner, so this is the same corner-relative
        // offset that is compared after zooming.
        const QPoint place = screenOf(view, view->GetObjRect(h).topLeft()) - screenOf(view, QPoint(0, 0));
        // Focus is put elsewhere first, to check that a zoom button hands focus back to the view.
        s.child<QCheckBox>(QStringLiteral("chk_pizhu"))->setFocus();
        for (QChar c : clicks)
            QTest::mouseClick(
                s.child<QToolButton>(c == QLatin1Char('+') ? "btn_zoomin" : "btn_zoomout"), Qt::LeftButton);
        QCOMPARE(view->Zoom(), zoom);
        // A manual zoom turns off fitting the image to the window.
        QVERIFY(!view->autoFit());
        QVERIFY(view->hasFocus());
        // The score object keeps its size and place on the screen.
        const QRect r = view->GetObjRect(h);
        // The object's image-space size scales inversely with the zoom, so that it stays 240 × 60
        // on the screen. At 125 % its width is 192 image pixels.
        QVERIFY(qAbs(r.width() * zoom / 100 - 240) < 2);
        QVERIFY(qAbs(r.height() * zoom / 100 - 60) < 2);
        // The font height and pen width scale the same way and are truncated. At 64 %, 5000 / 64 =
        // 78.125 becomes 78 and 200 / 64 = 3.125 becomes 3.
        QCOMPARE(view->ObjFontHeight(h), int(5000 / zoom));
        QCOMPARE(view->ObjPenWidth(h), int(200 / zoom));
        // Measured from the screen point of the view's current top-left image position, so a
        // scroll made by the zoom does not count as a move.
        const QPoint now = screenOf(view, r.topLeft()) - screenOf(view, QPoint(view->ViewX(), view->ViewY()));
        QVERIFY2((now - place).manhattanLength() <= 2,
            qPrintable(QStringLiteral("%1,%2").arg(now.x()).arg(now.y())));
    }

    void turn180()
    {
        // A black 100 × 50 block in the top-left corner of a white 800 × 400 paper shows which way
        // up the image is.
        const QByteArray image = tiffOf(blockImage(800, 400, QRect(0, 0, 100, 50)));
        Station s;
        QVERIFY(s.open("10", "0", paper(defaultCounters(), QString(), image)));
        TImageV *view = s.ws->SjView;
        view->SetZoom(100);
        s.child<QCheckBox>(QStringLiteral("chk_mouse"))->setChecked(true);
        s.child<QDoubleSpinBox>(QStringLiteral("spin_step"))->setValue(1);
        s.clickImage(QPoint(300, 200)); // a mark at (300, 170), 40 × 4 wide
        // The mark made by the mouse click is found by its object name.
        const int mark = view->GetObjFromName(QStringLiteral("score_"));
        const QRect markBefore = view->GetObjRect(mark);
        const QRect scoreBefore = view->GetObjRect(s.scoreObject());
        QTest::mouseClick(s.child<QToolButton>(QStringLiteral("btn_rotate")), Qt::LeftButton);
        // The image is turned: the black corner is now at the bottom right.
        QCOMPARE(qGray(view->bitmap().image().pixel(799, 399)), 0);
        QCOMPARE(qGray(view->bitmap().image().pixel(0, 0)), 255);
        // A half turn keeps the paper's width.
        QCOMPARE(view->bitmap().Width(), 800);
        // The mark stays on what it marks; the score object stays in view.
        QCOMPARE(view->GetObjRect(mark),
            QRect(800 - markBefore.right() - 1, 400 - markBefore.bottom() - 1, markBefore.width(),
                markBefore.height()));
        // The score object keeps its image-space rect, so it stays where it was in the view.
        QCOMPARE(view->GetObjRect(s.scoreObject()), scoreBefore);
        // A mark put on the turned paper and the first one go to the server
        // in the paper as it was sent.
        s.clickImage(QPoint(600, 300)); // (200, 100) of the paper as sent, under the text box
        QCOMPARE(s.scoreShown(), QStringLiteral("2"));
        QTest::keyClick(view, Qt::Key_Return);
        // The second mark's rect on the turned paper. Mirrored, its right edge 759 and bottom edge
        // 314 give a top-left of (40, 85) on the paper as sent.
        const QRect second(600, 270, 160, 45);
        const QRect sentSecond(800 - second.right() - 1, 400 - second.bottom() - 1, 160, 45);
        // Each mark goes out as <2;top;left;text>, with top before left. The first mark is
        // expected at its pre-turn place and the second at its mirrored place.
        QVERIFY(s.peer.waitForReceived(
            moheng::toGbk(QStringLiteral("yuejuan&score&期末&数学&2&k1&<2;%1;%2;√+1><2;%3;%4;√+1>\r\n")
                              .arg(markBefore.top())
                              .arg(markBefore.left())
                              .arg(sentSecond.top())
                              .arg(sentSecond.left()))));
        // The next paper comes unturned.
        s.peer.clearReceived();
        s.peer.writeFrame(paper(defaultCounters(), QString(), image));
        QTRY_VERIFY(s.shown());
        // The new paper's top-left pixel is black again: the turn applied only to the paper it was
        // made on.
        QCOMPARE(qGray(view->bitmap().image().pixel(0, 0)), 0);
    }

    void scoreObjectEdges_data()
    {
        QTest::addColumn<QSize>("first");
        QTest::addColumn<QPoint>("movedTo"); // by the marker, at 100 %
        QTest::addColumn<QSize>("second");
        QTest::addColumn<QPoint>("shownAt"); // on the second paper
        QTest::newRow("fits") << QSize(700, 500) << QPoint(300, 200) << QSize(700, 500) << QPoint(300, 200);
        // On a narrower paper the 240-wide object is pulled back to 8 pixels from the right edge:
        // 500 - 240 - 8 = 252.
        QTest::newRow("narrower paper")
            << QSize(700, 500) << QPoint(400, 200) << QSize(500, 500) << QPoint(500 - 240 - 8, 200);
        // On a lower paper it is pulled up to 8 pixels from the bottom: 300 - 60 - 8 = 232.
        QTest::newRow("lower paper") << QSize(700, 500) << QPoint(300, 400) << QSize(700, 300)
                                     << QPoint(300, 300 - 60 - 8);
        QTest::newRow("smaller both ways")
            << QSize(700, 500) << QPoint(400, 400) << QSize(400, 200) << QPoint(400 - 240 - 8, 200 - 60 - 8);
        // When the paper is smaller than the object, its top-left goes to (6, 6).
        QTest::newRow("smaller than the object")
            << QSize(700, 500) << QPoint(300, 300) << QSize(200, 50) << QPoint(6, 6);
    }
    void scoreObjectEdges()
    {
        QFETCH(QSize, first);
        QFETCH(QPoint, movedTo);
        QFETCH(QSize, second);
        QFETCH(QPoint, shownAt);
        Station s;
        s.ws.reset();
        QVERIFY(
            s.open("10", "0", paper(defaultCounters(), QString(), tiffOf(first.width(), first.height()))));
        // The window is made large enough that a 700 × 500 paper fits the viewport at 100 %. The
        // wait below holds until the layout has grown the viewport past 800 × 550.
        s.ws->resize(1280, 900);
        TImageV *view = s.ws->SjView;
        QTRY_VERIFY(view->viewport()->width() > 800 && view->viewport()->height() > 550);
        view->SetZoom(100);
        int h = s.scoreObject();
        view->SetObjLeft(h, movedTo.x());
        view->SetObjTop(h, movedTo.y());
        emit view->objectMoveResize(h);
        // Scores 1 and submits to reach the second paper.
        QTest::keyClicks(view, "1");
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(s.next(paper(defaultCounters(), QString(), tiffOf(second.width(), second.height()))));
        h = s.scoreObject();
        // On the second paper the object keeps its 240 × 60 size and sits at the place worked out
        // for that paper.
        QCOMPARE(view->GetObjRect(h), QRect(shownAt, QSize(240, 60)));
        // The corrected place is remembered for the papers after it.
        QTest::keyClicks(view, "1");
        QTest::keyClick(view, Qt::Key_Return);
        // The third paper has the first paper's size again, yet the object stays at the corrected
        // place rather than the place the marker chose.
        QVERIFY(s.next(paper(defaultCounters(), QString(), tiffOf(first.width(), first.height()))));
        QCOMPARE(view->GetObjRect(s.scoreObject()).topLeft(), shownAt);
    }

    // The arbitration object keeps its place from paper to paper and is
    // pulled back onto a smaller one like the score object.
    void arbitrationObjectEdges()
    {
        // The header marks an arbitration paper and carries the paper counters.
        const QString header
            = QStringLiteral("<is_zhongcai><allsj>5</allsj><yiyue>1</yiyue><avgscore>3</avgscore>");
        // The two earlier markers' names and scores.
        const QString markers = QStringLiteral("<1p er=teacher1>2</1p><2p er=teacher2>9</2p>");
        Station s;
        QVERIFY(s.open("10", "0", paper(header, markers, tiffOf(700, 500))));
        s.ws->resize(1280, 900);
        TImageV *view = s.ws->SjView;
        QTRY_VERIFY(view->viewport()->width() > 800 && view->viewport()->height() > 550);
        view->SetZoom(100);
        // The arbitration object is found by name, and its text lists both markers with their
        // scores.
        int a = view->GetObjFromName(QStringLiteral("2_score"));
        QCOMPARE(view->ObjText(a), QStringLiteral("一评:teacher1(2)二评:teacher2(9)"));
        view->SetObjLeft(a, 150);
        view->SetObjTop(a, 400);
        // Moved to (150, 400) and announced as a user move, so that the next paper takes this
        // place.
        emit view->objectMoveResize(a);
        QTest::keyClicks(view, "5");
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(s.next(paper(header, markers, tiffOf(700, 500))));
        a = view->GetObjFromName(QStringLiteral("2_score"));
        // At least 400 x 40, wider when both names and marks need it.
        const QSize needed = moheng::textBoxSize(view->Obj(a));
        const QSize size(qMax(400, needed.width()), qMax(40, needed.height()));
        QCOMPARE(view->GetObjRect(a), QRect(QPoint(150, 400), size));
        QTest::keyClicks(view, "5");
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(s.next(paper(header, markers, tiffOf(600, 300))));
        a = view->GetObjFromName(QStringLiteral("2_score"));
        // On the smaller paper the object is pulled back to 8 pixels from the right and bottom
        // edges, keeping its size.
        QCOMPARE(view->GetObjRect(a), QRect(QPoint(600 - size.width() - 8, 300 - size.height() - 8), size));
    }

    void scoreObjectStaysInViewWhenZoomedAndScrolled()
    {
        Station s;
        QVERIFY(s.open("10", "0", paper(defaultCounters(), QString(), tiffOf(3000, 2000))));
        TImageV *view = s.ws->SjView;
        view->SetZoom(100);
        const int h = s.scoreObject();
        view->SetObjLeft(h, 100);
        view->SetObjTop(h, 50);
        emit view->objectMoveResize(h);
        // The viewport rect is taken once at 100 % and stays the bound for the checks at 200 %.
        const QRect port = view->viewport()->rect();
        const QPoint place = screenOf(view, view->GetObjRect(h).topLeft());
        // Scrolls to two places at 200 %. Each time the score object must stay on the screen at
        // its 100 % place with its 240-pixel screen width, within rounding.
        for (const QPoint &scroll : {QPoint(1200, 800), QPoint(400, 100)}) {
            view->SetZoom(200);
            view->SetViewXY(scroll.x(), scroll.y());
            const QRect onScreen(screenOf(view, view->GetObjRect(h).topLeft()),
                screenOf(view, view->GetObjRect(h).bottomRight()));
            QVERIFY(port.contains(onScreen.topLeft()));
            QVERIFY((onScreen.topLeft() - place).manhattanLength() <= 2);
            QVERIFY(qAbs(onScreen.width() - 240) <= 3);
            // Goes back to 100 % so that each scroll place starts from the same zoom.
            view->SetZoom(100);
        }
        // Scrolled far at 200 %, the next paper shows it at the same screen place.
        view->SetZoom(200);
        // Scrolled far in at 200 %, then a score is submitted for the next paper.
        view->SetViewXY(1500, 1000);
        QTest::keyClicks(view, "1");
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(s.next(paper(defaultCounters(), QString(), tiffOf(3000, 2000))));
        // The next paper starts scrolled to its left edge, and the score object is back at its
        // first screen place.
        QCOMPARE(view->ViewX(), 0);
        QVERIFY((screenOf(view, view->GetObjRect(s.scoreObject()).topLeft()) - place).manhattanLength() <= 2);
    }

    void reviewScoreFollowsScoreObject()
    {
        Station s;
        QVERIFY(s.open("10", "0"));
        // Entering review mode asks for back_last. The answer is a review paper with a stored
        // score of 6.
        s.child<QCheckBox>(QStringLiteral("chk_huiping"))->setChecked(true);
        QVERIFY(s.peer.waitForReceived("back_last"));
        s.peer.writeFrame(reviewPaper(QStringLiteral("6"), QString(), tiffOf(1600, 1200)));
        QTRY_VERIFY(s.ws->SjView->GetObjFromName(QStringLiteral("o_score")) >= 0);
        TImageV *view = s.ws->SjView;
        const int o = view->GetObjFromName(QStringLiteral("o_score"));
        // At each zoom, the review score object sits exactly one score-object height below the
        // score object, with the same width, height and font height.
        for (double zoom : {100.0, 50.0, 150.0}) {
            view->SetZoom(zoom);
            const QRect score = view->GetObjRect(s.scoreObject());
            // One score-object height below it, the same size and font.
            QCOMPARE(view->GetObjRect(o), score.translated(0, score.height()));
            QCOMPARE(view->ObjFontHeight(o), view->ObjFontHeight(s.scoreObject()));
        }
    }
};

QTEST_MAIN(TestWorkstationView)
#include "test_workstation_view.moc"
