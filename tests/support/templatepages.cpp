/*
 * Helpers that build and check a template save. Group and sub-region objects are text objects told
 * apart by the names "tizu" and "zi_tizu". A blank bilevel page is encoded as group-4 TIFF and
 * sent through a WireClient after the announce. After that, the objective scores the server stored
 * are read back through sqliteQuery.
 */
#include "support/templatepages.h"

#include "core/tizurecord.h"
#include "image/imagebitmap.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"

#include <QBuffer>
#include <QImage>

using namespace moheng;

VectorObject groupObject(const QString &name, const QRect &rect, const QString &maxScore,
    const QString &details, const QString &optionalMapping)
{
    // Step, smart-submit flag and the optional fields travel only inside userData, encoded by
    // tizurecord::encode; the visible text repeats just the name and full marks.
    TizuRecord record;
    record.tizu_name = name;
    record.tizu_max_score = maxScore;
    record.tizu_buchang = QStringLiteral("1");
    record.tizu_zntj = QStringLiteral("T");
    record.tizu_details = details;
    record.tizu_xuanzuo_str = optionalMapping;
    VectorObject object;
    object.kind = ObjKind::Text;
    object.left = rect.x();
    object.top = rect.y();
    object.width = rect.width();
    object.height = rect.height();
    object.name = QStringLiteral("tizu");
    object.text = QStringLiteral("题号:%1  满分:%2").arg(name, maxScore);
    object.userData = *tizurecord::encode(record);
    return object;
}

VectorObject subRegionObject(const QString &text, const QRect &rect)
{
    // Carries no record: a sub-region is told from a group by its name and text alone.
    VectorObject object;
    object.kind = ObjKind::Text;
    object.left = rect.x();
    object.top = rect.y();
    object.width = rect.width();
    object.height = rect.height();
    object.name = QStringLiteral("zi_tizu");
    object.text = text;
    return object;
}

QByteArray blankTemplatePage(QSize size)
{
    // Colour index 0 is white, and fill(0) sets every pixel to it, so the page is entirely white.
    QImage image(size, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    QByteArray out;
    QString error;
    ImageBitmap bitmap(image);
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // The TIFF is written through a QBuffer straight into out, which is returned as it stands.
    bitmap.SaveToStreamTIFF(&buffer, TiffCompression::Group4, &error);
    return out;
}

QString saveFrontPage(
    WireClient &client, const QString &project, const QString &subject, const QByteArray &page)
{
    // The page block is sent only after the announce is answered with exactly
    // "saving_tizu_login_success"; any other reply, including a null one, comes back in angle
    // brackets.
    const QString first = client.ask({"saving_tizu", project, subject});
    if (first != QLatin1String("saving_tizu_login_success"))
        return QStringLiteral("<announce answered %1>").arg(first);
    if (!client.sendBlock(QStringLiteral("setting&saving_tizu_front"), page))
        return QStringLiteral("<block not sent>");
    // Waits up to 20000 ms for the answer, four times nextText's default.
    return client.nextText(20000);
}

QMap<QString, double> storedObjectiveScores(const QString &database, const QString &project)
{
    QMap<QString, double> out;
    // Each row comes back as "exam_number=score". The key is the text before the first '=' and the
    // value is the text after it, so "A1=12.5" gives key "A1" and value 12.5. An error text from
    // sqliteQuery is parsed like a row, so the map then differs from any expected one.
    const QString rows = sqliteQuery(database,
        QStringLiteral(
            "SELECT s.exam_number || '=' || o.score FROM exam_objective_scores o JOIN exam_sheets s"
            " ON s.id = o.sheet_id WHERE s.project = '%1' ORDER BY s.exam_number")
            .arg(project));
    for (const QString &row : rows.split('\n', Qt::SkipEmptyParts))
        out.insert(row.section('=', 0, 0), row.section('=', 1).toDouble());
    return out;
}
