// Vector objects of the view: the handle -1 rules, handles as indices,
// painting order, properties read back unchanged, the save-all stream (round
// trip and refusal of damaged streams), and painting objects into the image.
#include "image/streamall.h"
#include "image/tiffsamples.h"
#include "ui/imageview/imageview.h"

#include <QBuffer>
#include <QtEndian>
#include <QtTest>

using moheng::ImageBitmap;
using moheng::ObjKind;
using moheng::ObjStyleFlag;
using moheng::PixelFormat;
using moheng::VectorObject;

namespace {

// Returns the whole SaveToStreamAll output, or an empty array when the save reports failure, so
// callers can check isEmpty.
QByteArray saveAll(const TImageV &view) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return view.SaveToStreamAll(&buffer) ? bytes : QByteArray();
}

// An object with every property away from its default.
VectorObject unusualObject(int seed) {
    // The kind cycles through three values by seed, and seeds divisible by 3 get a negative width,
    // so a negative width must survive the stream too.
    VectorObject o;
    o.kind = ObjKind(seed % 3);
    o.left = -20 + seed;
    o.top = 7 * seed;
    o.width = seed % 3 == 0 ? -40 : 240;
    o.height = 60 + seed;
    o.penColor = QColor(255, seed, 0, 200);
    o.penStyle = Qt::DashDotLine;
    o.penWidth = 3;
    o.brushColor = QColor(0xC0, 0xC0, 0xE0);
    o.brushStyle = Qt::SolidPattern;
    o.boxHighlight = true;
    o.labelBorder = moheng::LabelBorder::RoundRect;
    o.text = QStringLiteral("题号:%1  满分:12").arg(seed);
    o.fontName = QStringLiteral("WenQuanYi Micro Hei");
    o.fontHeight = 66;
    o.fontBold = true;
    o.textAlign = moheng::TextAlign::Center;
    o.textAutoSize = false;
    o.textEditable = true;
    o.name = seed % 2 ? QStringLiteral("tizu") : QStringLiteral("zi_tizu");
    o.style = ObjStyleFlag::Selectable | ObjStyleFlag::Visible;
    // Every third byte is set from seed and the rest stay zero, so the record differs between
    // seeds.
    QByteArray record(876, '\0');
    for (int i = 0; i < record.size(); i += 3)
        record[i] = char((i * seed) & 0xFF);
    o.userData = record;
    return o;
}

// The stream of a view holding one object and no image, taken apart so that
// single fields can be damaged while the checksum stays right.
struct OneObjectStream {
    QByteArray body;

    OneObjectStream() {
        // A view with name "n", text "t", one object and no image; stripping HeaderSize makes the
        // offsets below count from the body's first byte.
        TImageV view;
        view.SetObjName(-1, QStringLiteral("n"));
        view.SetObjText(-1, QStringLiteral("t"));
        view.AddNewObject();
        body = saveAll(view).mid(moheng::streamall::HeaderSize);
    }
    // Body offsets: format 0, image length 1, count 5, record length 9, kind 13,
    // pen style 34, style 47, font name length 52; the painting order is last.
    static constexpr int Count = 5, RecordLength = 9, Kind = 13, PenStyle = 34, Style = 47, FontName = 52;

    // Overwrites bytes at offset without changing the length, then rewraps with a fresh checksum,
    // so only the targeted field is wrong.
    QByteArray with(int offset, const QByteArray &bytes) const {
        QByteArray b = body;
        b.replace(offset, bytes.size(), bytes);
        return wrap(b);
    }
    static QByteArray u32(quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    }
    // Header: "MHIV", then version (u16), flags (u16), body length (u32) and CRC-32 of the body
    // (u32), all little-endian. In the full stream the length therefore sits at byte 8 and the
    // checksum at byte 12.
    static QByteArray wrap(const QByteArray &b, quint16 version = 1, quint16 flags = 0) {
        QByteArray out("MHIV");
        QByteArray numbers(12, '\0');
        qToLittleEndian<quint16>(version, numbers.data());
        qToLittleEndian<quint16>(flags, numbers.data() + 2);
        qToLittleEndian<quint32>(quint32(b.size()), numbers.data() + 4);
        qToLittleEndian<quint32>(moheng::streamall::crc32(b.constData(), b.size()), numbers.data() + 8);
        return out + numbers + b;
    }
};

} // namespace

class TestImageViewObjects : public QObject {
    Q_OBJECT

private slots:
    void nextObjectTakesPropertiesOnce() {
        // Properties set on handle -1 wait for the next AddNewObject, are taken by it, and then -1
        // goes back to the defaults.
        TImageV view;
        view.SetObjKind(-1, ObjKind::Text);
        view.SetObjName(-1, QStringLiteral("tizu"));
        view.SetObjPenColor(-1, Qt::red);
        view.SetObjBrushStyle(-1, Qt::NoBrush);
        view.SetObjFontHeight(-1, 66);
        QCOMPARE(view.ObjName(-1), QStringLiteral("tizu"));
        const int first = view.AddNewObject();
        QCOMPARE(first, 0);
        QCOMPARE(view.ObjKind(first), ObjKind::Text);
        QCOMPARE(view.ObjName(first), QStringLiteral("tizu"));
        QCOMPARE(view.ObjPenColor(first), QColor(Qt::red));
        QCOMPARE(view.ObjFontHeight(first), 66);
        // -1 is back to the defaults, and so is the next object.
        QVERIFY(view.Obj(-1) == moheng::VectorObjectList::defaults());
        const int second = view.AddNewObject();
        QCOMPARE(second, 1);
        QVERIFY(view.Obj(second) == moheng::VectorObjectList::defaults());
        // Setting -1 leaves the objects alone.
        view.SetObjText(-1, QStringLiteral("next"));
        QCOMPARE(view.ObjText(first), QString());
        QCOMPARE(view.ObjText(second), QString());
        // The form with kind, rect and colour still takes the pending -1 text "next".
        QCOMPARE(view.AddNewObject(ObjKind::Line, QRect(1, 2, 30, 40), Qt::blue), 2);
        QCOMPARE(view.ObjText(2), QStringLiteral("next"));
        QCOMPARE(view.GetObjRect(2), QRect(1, 2, 30, 40));
        // Unknown handles read as defaults and ignore writes.
        for (int bad : {3, 99, -2}) {
            view.SetObjText(bad, QStringLiteral("lost"));
            QCOMPARE(view.ObjText(bad), QString());
            QCOMPARE(view.GetObjRect(bad), QRect());
            view.RemoveObject(bad);
        }
        QCOMPARE(view.ObjectsCount(), 3);
    }

    void handlesAreIndices() {
        TImageV view;
        // "a" is used twice, at handles 0 and 2.
        for (const char *name : {"a", "b", "a", "c"}) {
            view.SetObjName(-1, QString::fromLatin1(name));
            view.AddNewObject();
        }
        // The first match wins, and names are compared with case.
        QCOMPARE(view.GetObjFromName(QStringLiteral("a")), 0);
        QCOMPARE(view.GetObjFromName(QStringLiteral("c")), 3);
        QCOMPARE(view.GetObjFromName(QStringLiteral("A")), -1);
        view.AddSelObject(3);
        // Removing 0 shifts later handles down by one: "a" goes from 2 to 1, "c" from 3 to 2, and
        // the selected 3 becomes 2.
        view.RemoveObject(0);
        QCOMPARE(view.ObjectsCount(), 3);
        QCOMPARE(view.ObjName(0), QStringLiteral("b"));
        QCOMPARE(view.GetObjFromName(QStringLiteral("a")), 1);
        QCOMPARE(view.GetObjFromName(QStringLiteral("c")), 2);
        QCOMPARE(view.SelObjects(0), 2); // the selection follows the renumbering
        // A valid index maps to itself; out-of-range indexes give -1.
        QCOMPARE(view.GetObjFromIndex(2), 2);
        QCOMPARE(view.GetObjFromIndex(3), -1);
        QCOMPARE(view.GetObjFromIndex(-1), -1);
        view.RemoveAllObjects();
        QCOMPARE(view.ObjectsCount(), 0);
        QCOMPARE(view.SelObjectsCount(), 0);
        QCOMPARE(view.GetObjFromName(QStringLiteral("b")), -1);
    }

    void paintingOrderKeepsHandles() {
        TImageV view;
        // The view must be shown and exposed so that viewport()->grab paints; at zoom 100,
        // XBmp2Scr and YBmp2Scr map bitmap points onto the screen.
        view.resize(200, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setBitmap(ImageBitmap(samples::bilevel(100, 50)));
        view.SetZoom(100);
        for (const QColor &colour : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::green)}) {
            view.SetObjName(-1, colour.name());
            view.SetObjBrushStyle(-1, Qt::SolidPattern);
            view.SetObjBrushColor(-1, colour);
            view.SetObjPenStyle(-1, Qt::NoPen);
            // Three boxes of one rect, added red, blue, green; the painting order starts as
            // creation order, so a later object covers an earlier one.
            view.SetObjRect(view.AddNewObject(), QRect(10, 10, 30, 20));
        }
        view.SetObjRect(2, QRect(70, 10, 20, 20)); // green stands apart
        // Once green is moved away, (20, 20) lies inside both red and blue, and blue, added later,
        // is on top.
        const QPoint overlap(view.XBmp2Scr(20), view.YBmp2Scr(20));
        auto shown = [&] { return view.viewport()->grab().toImage().pixelColor(overlap); };
        QCOMPARE(shown(), QColor(Qt::blue));
        // zOrder lists handles from back to front. SetObjFrontOf(0) moves 0 to the end: {0, 1, 2}
        // becomes {1, 2, 0}, and red now covers blue.
        view.SetObjFrontOf(0);
        QCOMPARE(view.zOrder(), (QList<int>{1, 2, 0}));
        QCOMPARE(shown(), QColor(Qt::red));
        QCOMPARE(view.ObjName(0), QColor(Qt::red).name()); // handle 0 is still the red box
        // With a second handle, the object goes just in front of that one: 1 in front of 2 turns
        // {1, 2, 0} into {2, 1, 0}.
        view.SetObjFrontOf(1, 2);
        QCOMPARE(view.zOrder(), (QList<int>{2, 1, 0}));
        // SetObjBackTo moves 0 to the start, {0, 2, 1}, so blue is again painted over red at the
        // overlap.
        view.SetObjBackTo(0);
        QCOMPARE(view.zOrder(), (QList<int>{0, 2, 1}));
        QCOMPARE(shown(), QColor(Qt::blue));
    }

    void textsReadBackUnchanged_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("chinese") << QStringLiteral("题号:17  满分:12");
        QTest::newRow("spaces kept") << QStringLiteral("  错别字   ");
        QTest::newRow("line ends") << QStringLiteral("a\r\nb\rc\n");
        // The explicit length of 4 keeps the NUL inside the string.
        QTest::newRow("tab and nul") << QString::fromUtf16(u"x\t\0y", 4);
        // A lone high surrogate is not valid UTF-16, yet it must come back unchanged.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("z");
        QTest::newRow("emoji") << QStringLiteral("✓ 😀");
        QTest::newRow("long") << QString(20000, QChar(0x4E00));
    }
    void textsReadBackUnchanged() {
        QFETCH(QString, text);
        TImageV view;
        const int h = view.AddNewObject(ObjKind::Text, QRect(0, 0, 100, 40), Qt::red);
        view.SetObjText(h, text);
        view.SetObjName(h, text);
        QCOMPARE(view.ObjText(h), text);
        QCOMPARE(view.ObjName(h), text);
        TImageV copy;
        // The copy goes through the save-all stream; lookup by the same text must find the object
        // after loading.
        QVERIFY2(copy.LoadFromStreamAll(saveAll(view)), qPrintable(copy.lastError()));
        QCOMPARE(copy.ObjText(0), text);
        QCOMPARE(copy.ObjName(0), text);
        QCOMPARE(copy.GetObjFromName(text), 0);
    }

    void saveAllRoundTrip_data() {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<bool>("to24");
        QTest::newRow("bilevel") << samples::bilevel(601, 211) << false;
        QTest::newRow("bilevel marked 24-bit") << samples::bilevel(64, 20) << true;
        QTest::newRow("grey") << samples::grey(77, 31) << false;
        QTest::newRow("colour") << samples::colour(77, 31) << false;
        QTest::newRow("no image") << QImage() << false;
    }
    void saveAllRoundTrip() {
        QFETCH(QImage, picture);
        QFETCH(bool, to24);
        TImageV view;
        view.setBitmap(ImageBitmap(picture));
        // The bilevel page turned 24-bit must load back with the same pixel format, not as
        // bilevel.
        if (to24)
            view.ConvertTo24Bit();
        QList<VectorObject> objects;
        for (int i = 0; i < 5; ++i) {
            objects.append(unusualObject(i + 1));
            view.SetObj(view.AddNewObject(), objects.last());
        }
        // Painting order and selection are changed before saving: after loading, the order must
        // match but the selection is not restored.
        view.SetObjFrontOf(0);
        view.SetObjBackTo(3);
        view.AddSelObject(2);
        const QByteArray bytes = saveAll(view);
        QVERIFY(!bytes.isEmpty());

        TImageV copy;
        // The copy starts with an object and a TIFF page, so the counts and emptiness below show
        // that the load replaced both.
        copy.AddNewObject(); // a load replaces what was there
        copy.LoadFromStreamTIFF(samples::writeWithLibtiff(samples::bilevel(10, 10), samples::TiffLayout{4}));
        QVERIFY2(copy.LoadFromStreamAll(bytes), qPrintable(copy.lastError()));
        QCOMPARE(copy.ObjectsCount(), objects.size());
        for (int h = 0; h < objects.size(); ++h)
            QVERIFY2(copy.Obj(h) == objects[h], qPrintable(QStringLiteral("object %1").arg(h)));
        QCOMPARE(copy.zOrder(), view.zOrder());
        QCOMPARE(copy.SelObjectsCount(), 0);
        QCOMPARE(copy.bitmap().pixelFormat(), view.bitmap().pixelFormat());
        // For the row without an image, the copy must be empty.
        QCOMPARE(copy.IsEmpty(), picture.isNull());
        if (!picture.isNull()) {
            const QString difference = samples::firstDifference(copy.bitmap().image(), view.bitmap().image());
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }

    // A bilevel page travels as group 4, not as raw bits.
    void saveAllIsCompact() {
        TImageV view;
        // A 2480 by 800 1-bit page with 19 black strokes at rows 50, 90, … 770. Raw bits would
        // take 248000 bytes, so the stream must stay under 4960 bytes, a fiftieth of that.
        ImageBitmap page(2480, 800, PixelFormat::Bit1);
        ImageBitmap stroke(2000, 3, PixelFormat::Bit1);
        stroke.Fill(Qt::black);
        for (int y = 50; y < 800; y += 40)
            stroke.CopyRectTo(page, 0, 0, 200, y, 2000, 3);
        view.setBitmap(page);
        const QByteArray bytes = saveAll(view);
        QVERIFY2(bytes.size() < 2480 * 800 / 8 / 50, qPrintable(QString::number(bytes.size())));
    }

    // The template reply carries the stream from byte 120; reading stops at its end.
    void streamReadStopsAtItsEnd() {
        TImageV view;
        view.setBitmap(ImageBitmap(samples::bilevel(50, 30)));
        view.SetObj(view.AddNewObject(), unusualObject(4));
        const QByteArray stream = saveAll(view);
        // The stream sits between 120 filler bytes and trailing "after"; the load must leave the
        // buffer exactly at the stream's end.
        QByteArray frame = QByteArray(120, ' ') + stream + QByteArray("after");
        QBuffer buffer(&frame);
        buffer.open(QIODevice::ReadOnly);
        buffer.seek(120);
        TImageV copy;
        QVERIFY2(copy.LoadFromStreamAll(&buffer), qPrintable(copy.lastError()));
        QCOMPARE(buffer.pos(), 120 + stream.size());
        QCOMPARE(copy.ObjectsCount(), 1);
    }

    void everyTruncationRefused() {
        TImageV view;
        view.setBitmap(ImageBitmap(samples::bilevel(40, 16)));
        view.SetObj(view.AddNewObject(), unusualObject(2));
        view.SetObj(view.AddNewObject(), unusualObject(3));
        const QByteArray stream = saveAll(view);
        TImageV copy;
        // Every prefix, from empty to one byte short, must fail with a message; the full stream
        // must then load, so the failures come from the truncation alone.
        for (int n = 0; n < stream.size(); ++n) {
            QVERIFY2(!copy.LoadFromStreamAll(stream.left(n)), qPrintable(QStringLiteral("length %1").arg(n)));
            QVERIFY(!copy.lastError().isEmpty());
        }
        QVERIFY(copy.LoadFromStreamAll(stream));
    }

    void damagedStreamsRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        const OneObjectStream s;
        using S = OneObjectStream;
        QTest::newRow("valid control") << QByteArray(); // replaced in the test by the good stream
        QTest::newRow("garbage") << QByteArray("getTemplateImageIsNotExist garbage garbage");
        // Only the magic is changed; the rest of the header and the body are kept.
        QTest::newRow("wrong magic") << QByteArray("MHIW") + S::wrap(s.body).mid(4);
        // A later version or an unknown flag is refused even though the checksum is right.
        QTest::newRow("later version") << S::wrap(s.body, 2);
        QTest::newRow("unknown flag") << S::wrap(s.body, 1, 4);
        QByteArray flipped = S::wrap(s.body);
        // Flips one bit six bytes from the end, inside the body, without recomputing the checksum,
        // so the CRC check must catch it.
        flipped[flipped.size() - 6] = char(flipped[flipped.size() - 6] ^ 1);
        QTest::newRow("checksum") << flipped;
        QByteArray longer = S::wrap(s.body);
        // The length field at byte 8 claims 100 bytes more than the body holds; the next row
        // claims almost 4 GB.
        qToLittleEndian<quint32>(quint32(s.body.size() + 100), longer.data() + 8);
        QTest::newRow("length past end") << longer;
        qToLittleEndian<quint32>(0xFFFFFFF0u, longer.data() + 8);
        QTest::newRow("length 4 GB") << longer;
        // Single fields get values outside their ranges while the checksum is rewritten to match.
        QTest::newRow("kind 9") << s.with(S::Kind, QByteArray(1, 9));
        QTest::newRow("pen style 77") << s.with(S::PenStyle, QByteArray(1, 77));
        QTest::newRow("style bits") << s.with(S::Style, QByteArray(1, char(0x30)));
        // The count claims more objects than the body holds records for.
        QTest::newRow("count a million") << s.with(S::Count, S::u32(1000000));
        QTest::newRow("count two") << s.with(S::Count, S::u32(2));
        // Record lengths shorter than a record and far past the end of the body.
        QTest::newRow("record short") << s.with(S::RecordLength, S::u32(20));
        QTest::newRow("record past end") << s.with(S::RecordLength, S::u32(100000));
        QTest::newRow("string past end") << s.with(S::FontName, S::u32(0x7FFFFFFF));
        // The last four bytes are the painting order; with one object, only index 0 is valid, so 1
        // and 0xFFFFFFFF are refused.
        QTest::newRow("order out of range") << s.with(s.body.size() - 4, S::u32(1));
        QTest::newRow("order negative") << s.with(s.body.size() - 4, S::u32(0xFFFFFFFF));
        // One byte more after the order is refused, so the body must end exactly where the order
        // does.
        QTest::newRow("bytes after order") << S::wrap(s.body + QByteArray(1, '\0'));
        // The format byte says an image follows, but the body holds none.
        QTest::newRow("image announced, none there") << s.with(0, QByteArray(1, 1));
        QByteArray badImage = s.body;
        // The format says an image of 8 bytes, and those 8 bytes are not a decodable image.
        badImage.replace(0, 5, QByteArray(1, 1) + S::u32(8) + QByteArray("II*\0\x08\0\0\0", 8));
        QTest::newRow("image damaged") << S::wrap(badImage);
        QByteArray wrongKind = s.body;
        const QByteArray g4 = samples::writeWithLibtiff(samples::bilevel(8, 8), samples::TiffLayout{4});
        wrongKind.replace(0, 5, QByteArray(1, 2) + S::u32(quint32(g4.size())) + g4); // says grey, is bilevel
        QTest::newRow("image kind mismatch") << S::wrap(wrongKind);
    }
    void damagedStreamsRefused() {
        QFETCH(QByteArray, bytes);
        TImageV view;
        if (bytes.isEmpty()) { // the undamaged stream loads: the others fail for their damage alone
            QVERIFY2(view.LoadFromStreamAll(OneObjectStream::wrap(OneObjectStream().body)),
                     qPrintable(view.lastError()));
            QCOMPARE(view.ObjName(0), QStringLiteral("n"));
            return;
        }
        // The view has a page and an object before the failed load, so the checks below show both
        // were cleared.
        view.setBitmap(ImageBitmap(samples::bilevel(30, 30)));
        view.AddNewObject();
        QVERIFY(!view.LoadFromStreamAll(bytes));
        QVERIFY(!view.lastError().isEmpty());
        // The previous page is not kept: saving it again would store it under the new name.
        QVERIFY(view.IsEmpty());
        QCOMPARE(view.ObjectsCount(), 0);
    }

    void copyObjectsToBackPaintsVisibleObjects() {
        TImageV view;
        // A 200 by 100 1-bit page with a solid red box, a solid blue box made invisible by
        // clearing only the Visible flag, and a text object.
        view.setBitmap(ImageBitmap(200, 100, PixelFormat::Bit1));
        const int box = view.AddNewObject(ObjKind::Box, QRect(10, 10, 50, 30), Qt::red);
        view.SetObjBrushStyle(box, Qt::SolidPattern);
        view.SetObjBrushColor(box, Qt::red);
        const int hidden = view.AddNewObject(ObjKind::Box, QRect(100, 10, 50, 30), Qt::blue);
        view.SetObjBrushStyle(hidden, Qt::SolidPattern);
        view.SetObjBrushColor(hidden, Qt::blue);
        view.SetObjStyle(hidden, moheng::AllObjStyles & ~moheng::ObjStyle(ObjStyleFlag::Visible));
        const int text = view.AddNewObject(ObjKind::Text, QRect(10, 50, 180, 45), Qt::black);
        view.SetObjFontHeight(text, 36);
        view.SetObjText(text, QStringLiteral("样卷 得分:12"));
        // Painting the objects into the page turns it into Rgb24 so the colours fit. (30, 25) lies
        // in the red box, and (120, 25) in the hidden box stays white.
        view.CopyObjectsToBack();
        QCOMPARE(view.bitmap().pixelFormat(), PixelFormat::Rgb24);
        QCOMPARE(view.bitmap().Pixel(30, 25), qRgb(255, 0, 0));
        QCOMPARE(view.bitmap().Pixel(120, 25), qRgb(255, 255, 255));
        int dark = 0;
        // Counts pixels darker than grey 100 inside the text box; more than 200 such pixels shows
        // the text was drawn.
        for (int y = 50; y < 95; ++y)
            for (int x = 10; x < 190; ++x)
                dark += qGray(view.bitmap().Pixel(x, y)) < 100;
        QVERIFY(dark > 200);              // the text is in the image now
        QCOMPARE(view.ObjectsCount(), 3); // and the objects are still there

        TImageV quiet;
        quiet.setBitmap(ImageBitmap(50, 50, PixelFormat::Bit1));
        quiet.SetObjBrushStyle(quiet.AddNewObject(ObjKind::Box, QRect(0, 0, 50, 50), Qt::black),
                               Qt::SolidPattern);
        // With all objects hidden, even a solid box over the whole page leaves it white.
        quiet.SetAllObjectsHidden(true);
        quiet.CopyObjectsToBack();
        QCOMPARE(quiet.bitmap().Pixel(25, 25), qRgb(255, 255, 255));
    }

    void textAutoSizeFollowsText() {
        TImageV view;
        const int h = view.AddNewObject(ObjKind::Text, QRect(0, 0, 10, 10), Qt::red);
        // With auto size on, six glyphs must give more than three times the width of one, and the
        // height must stay between 50 and 120 for font height 50.
        view.SetObjFontHeight(h, 50);
        view.SetObjTextAutoSize(h, true);
        view.SetObjText(h, QStringLiteral("√"));
        const int narrow = view.ObjWidth(h);
        view.SetObjText(h, QStringLiteral("√√√√√√"));
        QVERIFY(view.ObjWidth(h) > 3 * narrow);
        QVERIFY(view.ObjHeight(h) >= 50);
        QVERIFY(view.ObjHeight(h) < 120);
        // Without auto size the box stays as set.
        const int fixed = view.AddNewObject(ObjKind::Text, QRect(0, 0, 40, 45), Qt::red);
        view.SetObjText(fixed, QStringLiteral("错别字错别字"));
        QCOMPARE(view.GetObjRect(fixed), QRect(0, 0, 40, 45));
    }

    // A load replaces the image, never the objects; Blank likewise.
    void loadsKeepObjects() {
        TImageV view;
        view.SetObjName(-1, QStringLiteral("score"));
        view.AddNewObject();
        QVERIFY(view.LoadFromStreamTIFF(
            samples::writeWithLibtiff(samples::bilevel(30, 20), samples::TiffLayout{4})));
        QCOMPARE(view.ObjectsCount(), 1);
        view.Blank();
        QVERIFY(view.IsEmpty());
        QCOMPARE(view.GetObjFromName(QStringLiteral("score")), 0);
        // A failed TIFF load also keeps the object; a failed LoadFromStreamAll, by contrast,
        // empties the view (see damagedStreamsRefused).
        QVERIFY(!view.LoadFromStreamTIFF(QByteArray("nonsense")));
        QCOMPARE(view.ObjectsCount(), 1);
    }
};

QTEST_MAIN(TestImageViewObjects)
#include "test_imageview_objects.moc"
