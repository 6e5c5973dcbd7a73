/*
 * Brings scanned sheets and template pages into storage for one project subject. importSheetFolder
 * gathers page files and an optional sheets.csv into one input per exam number and hands them to
 * importSheets. importSheets checks every input and re-encodes its pages as group-4 TIFF. It cuts
 * the regions of the groups already placed, adds everything in one storage call and then re-scores
 * the subject. importTemplate rebuilds a template page: it keeps the stored page's non-block
 * objects, adds a box carrying a binary block record for each block, saves the page, cuts the
 * sheets and can re-score. Every failure returns false with a message; the checks before addSheets
 * only read storage.
 */
#include "server/exam/sheetimport.h"

#include "server/exam/objectiverescore.h"

#include "core/gbk.h"
#include "image/streamall.h"
#include "image/tiffcodec.h"
#include "server/exam/regionrecutter.h"
#include "server/exam/templatesave.h"
#include "server/protocol/templatefields.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>

#include <map>

namespace moheng::server {

namespace {

// Sets the message when one is wanted and returns false, so callers can write return fail(...).
bool fail(QString *message, const QString &text)
{
    if (message)
        *message = text;
    return false;
}

// subjects is a ';'-separated list matched exactly. A listing that cannot be read is treated the
// same as a project that is missing.
std::optional<ProjectRecord> findProject(ListStore &lists, const QString &project, const QString &subject)
{
    const auto projects = lists.projects();
    if (!projects)
        return std::nullopt;
    for (const ProjectRecord &record : *projects) {
        if (record.name == project && record.subjects.split(QLatin1Char(';')).contains(subject))
            return record;
    }
    return std::nullopt;
}

// The pixel size of the template page's bitmap for one side. When there is no page, or it does not
// decode, there is no size, and the first imported page of that side sets it.
std::optional<QSize> templateSize(
    SheetStore &store, const QString &project, const QString &subject, PageSide side)
{
    const auto page = store.templatePage(project, subject, side);
    if (!page || !*page)
        return std::nullopt;
    streamall::Content content;
    QString error;
    if (!streamall::decode(**page, content, error) || content.bitmap.IsEmpty())
        return std::nullopt;
    return QSize(content.bitmap.Width(), content.bitmap.Height());
}

// A CSV line split on commas; quoted fields may hold commas and doubled quotes.
QStringList csvFields(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // Inside quotes, a doubled quote adds one quote character: "a,""b""",c splits into
            // a,"b" and c. Fields are trimmed only after they are complete.
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field.trimmed();
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field.trimmed();
    return fields;
}

// The rows of a CSV file after its header line; empty optional with *message
// when the file does not read.
std::optional<QList<QStringList>> csvRows(const QString &path, QString *message)
{
    // Lines are read as UTF-8. The first line is taken as the header and skipped, and blank lines
    // are dropped, so row i comes from file line i + 2.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(message, QStringLiteral("%1: cannot be read").arg(path));
        return std::nullopt;
    }
    const QStringList lines
        = QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")));
    QList<QStringList> rows;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!lines[i].trimmed().isEmpty())
            rows << csvFields(lines[i]);
    }
    return rows;
}

std::optional<SheetState> stateFromWord(const QString &word)
{
    // An empty state column means an uploaded sheet.
    if (word.isEmpty() || word == QLatin1String("uploaded"))
        return SheetState::Uploaded;
    if (word == QLatin1String("absent"))
        return SheetState::Absent;
    if (word == QLatin1String("exceptional"))
        return SheetState::Exceptional;
    return std::nullopt;
}

} // namespace

bool importSheets(Storage &storage, const QString &project, const QString &subject,
    const QList<SheetInput> &inputs, QString *message)
{
    const auto record = findProject(storage, project, subject);
    if (!record)
        return fail(message, QStringLiteral("the project %1 has no subject %2").arg(project, subject));
    const auto placements = storage.groupPlacements(project, subject);
    if (!placements)
        return fail(message, storage.lastError());
    std::map<PageSide, std::optional<QSize>> sizes{
        {PageSide::Front, templateSize(storage, project, subject, PageSide::Front)},
        {PageSide::Back, templateSize(storage, project, subject, PageSide::Back)}};
    QList<Sheet> sheets;
    QList<CutRegion> regions;
    QSet<QString> seen;
    // Pages that are byte for byte the same (the demo shares a pool of
    // sheets) are read and cut once.
    struct Done
    {
        QSize size;
        QByteArray stored;
        QList<CutRegion> regions;
    };
    QHash<QByteArray, Done> done;
    for (const SheetInput &input : inputs) {
        // A blank exam number, or one longer than 50 characters, stops the whole import, as do a
        // repeated number and an unknown examinee.
        if (input.examNumber.isEmpty() || input.examNumber.size() > 50)
            return fail(message, QStringLiteral("a sheet without a usable exam number"));
        if (seen.contains(input.examNumber))
            return fail(message, QStringLiteral("exam number %1 appears twice").arg(input.examNumber));
        seen.insert(input.examNumber);
        const auto examinee = storage.examinee(record->grade, input.examNumber);
        if (!examinee)
            return fail(message, storage.lastError());
        if (!*examinee)
            return fail(message,
                QStringLiteral("exam number %1 is not an examinee of %2")
                    .arg(input.examNumber, record->grade));
        Sheet sheet;
        sheet.project = project;
        sheet.subject = subject;
        sheet.examNumber = input.examNumber;
        sheet.choices = input.choices;
        sheet.optionalMark = input.optionalMark;
        sheet.state = input.state;
        // The position this sheet takes in sheets, set before it is appended; its regions carry it
        // as sheetId.
        const qint64 index = sheets.size();
        // The member references let the side loop fill sheet.front and sheet.back in place.
        const struct
        {
            PageSide side;
            const QByteArray &bytes;
            const QString &source;
            QByteArray &stored;
        } sides[] = {{PageSide::Front, input.front, input.frontSource, sheet.front},
            {PageSide::Back, input.back, input.backSource, sheet.back}};
        for (const auto &side : sides) {
            // A side may be missing only on absent or exceptional sheets; an uploaded sheet needs
            // both sides.
            if (side.bytes.isEmpty()) {
                if (input.state == SheetState::Uploaded)
                    return fail(message,
                        QStringLiteral("exam number %1: the %2 page is missing")
                            .arg(input.examNumber, sideWord(side.side)));
                continue;
            }
            const QString name = side.source.isEmpty()
                ? QStringLiteral("%1 (%2)").arg(input.examNumber, sideWord(side.side))
                : side.source;
            // The page's SHA-1 plus one side byte, so the same bytes given as a front and as a
            // back are cut separately with each side's placements.
            const QByteArray key = QCryptographicHash::hash(side.bytes, QCryptographicHash::Sha1)
                + char(side.side == PageSide::Back);
            auto known = done.find(key);
            if (known == done.end()) {
                QImage image;
                QString why;
                if (!tiff::decode(side.bytes, image, why) || image.isNull())
                    return fail(message, QStringLiteral("%1: not a readable TIFF page (%2)").arg(name, why));
                if (image.format() != QImage::Format_Mono)
                    return fail(message, QStringLiteral("%1: not a 1-bit page").arg(name));
                Done page;
                page.size = image.size();
                if (!tiff::encode(image, TiffCompression::Group4, page.stored, why))
                    return fail(message, QStringLiteral("%1: cannot be stored (%2)").arg(name, why));
                // Only placements of this side are cut. Cached regions keep sheetId 0 and are
                // stamped per sheet when they are copied out.
                for (const GroupPlacement &placement : *placements) {
                    if (placement.side != side.side)
                        continue;
                    const auto region = cutRegionTiffOf(image, placement, &why);
                    if (!region)
                        return fail(message, QStringLiteral("%1: cannot cut (%2)").arg(name, why));
                    page.regions << CutRegion{placement.groupId, placement.geometry, 0, *region};
                }
                known = done.insert(key, page);
            }
            // The reference into sizes lets the first page of a side fix the size when no template
            // size was found. Every later page, cache hits included, must then match it.
            std::optional<QSize> &size = sizes[side.side];
            if (!size)
                size = known->size;
            if (known->size != *size)
                return fail(message,
                    QStringLiteral("%1: %2 x %3 pixels, the %4 pages are %5 x %6")
                        .arg(name)
                        .arg(known->size.width())
                        .arg(known->size.height())
                        .arg(sideWord(side.side))
                        .arg(size->width())
                        .arg(size->height()));
            side.stored = known->stored;
            // Absent and exceptional sheets keep their pages but get no regions.
            if (input.state != SheetState::Uploaded)
                continue;
            // The loop takes a copy, so the cached region keeps sheetId 0 for the next sheet with
            // the same page.
            for (CutRegion region : known->regions) {
                region.sheetId = index;
                regions << region;
            }
        }
        sheets << sheet;
    }
    QString duplicate;
    switch (storage.addSheets(sheets, regions, &duplicate)) {
    case AddResult::Added:
        // The new sheets are scored with the keys already saved.
        if (!rescoreSubject(storage, project, subject, QStringLiteral("(import-sheets)")).ok)
            return fail(message,
                QStringLiteral("the sheets are imported, but scoring their objective answers failed: %1")
                    .arg(storage.lastError()));
        if (message)
            *message = QStringLiteral("imported %1 sheets of %2 %3, %4 regions cut")
                           .arg(sheets.size())
                           .arg(project, subject)
                           .arg(regions.size());
        return true;
    case AddResult::Duplicate:
        return fail(message,
            QStringLiteral("exam number %1 already has a sheet in %2 %3; nothing imported")
                .arg(duplicate, project, subject));
    case AddResult::Failed:
        break;
    }
    return fail(message, storage.lastError() + QStringLiteral("; nothing imported"));
}

bool importSheetFolder(
    Storage &storage, const QString &project, const QString &subject, const QString &folder, QString *message)
{
    const QDir dir(folder);
    if (!dir.exists())
        return fail(message, QStringLiteral("%1: no such folder").arg(folder));
    std::map<QString, SheetInput> byNumber;
    // Matches names such as "2301_Front.TIF" (exam number "2301", front); other files are ignored.
    // The greedy first group makes "a_front_back.tif" the back page of "a_front".
    static const QRegularExpression pageName(
        QStringLiteral("^(.+)_(front|back)\\.tiff?$"), QRegularExpression::CaseInsensitiveOption);
    // Files are taken in name order, and a second file for the same number and side (say .tif and
    // .tiff) replaces the first.
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &info : files) {
        const auto match = pageName.match(info.fileName());
        if (!match.hasMatch())
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return fail(message, QStringLiteral("%1: cannot be read").arg(info.filePath()));
        SheetInput &input = byNumber[match.captured(1)];
        input.examNumber = match.captured(1);
        if (match.captured(2).compare(QLatin1String("front"), Qt::CaseInsensitive) == 0) {
            input.front = file.readAll();
            input.frontSource = info.filePath();
        } else {
            input.back = file.readAll();
            input.backSource = info.filePath();
        }
    }
    const QString csv = dir.filePath(QStringLiteral("sheets.csv"));
    // A CSV row may name an exam number with no pages. Such an input gets through only when its
    // state is not uploaded.
    if (QFileInfo::exists(csv)) {
        const auto rows = csvRows(csv, message);
        if (!rows)
            return false;
        for (qsizetype i = 0; i < rows->size(); ++i) {
            const QStringList &row = (*rows)[i];
            const auto state = stateFromWord(row.value(3));
            if (row.value(0).isEmpty() || !state)
                return fail(message,
                    QStringLiteral("%1 line %2: expected exam_number,choices,optional_mark,state")
                        .arg(csv)
                        .arg(i + 2));
            SheetInput &input = byNumber[row.value(0)];
            input.examNumber = row.value(0);
            input.choices = row.value(1);
            input.optionalMark = row.value(2).toUpper();
            input.state = *state;
        }
    }
    QList<SheetInput> inputs;
    // std::map orders the inputs by exam number text.
    for (auto &[number, input] : byNumber)
        inputs << input;
    if (inputs.isEmpty())
        return fail(
            message, QStringLiteral("%1: no pages named <exam number>_front.tif or _back.tif").arg(folder));
    return importSheets(storage, project, subject, inputs, message);
}

// Builds a fixed 1560-byte record, zero everywhere else. Byte 260 holds the key's GBK length, at
// most 255, and the key bytes start at 261. Five little-endian 32-bit values follow from offset
// 1540: the sequence, the question count, the option count, the constant 1 and the first question.
QByteArray blockRecord(const BlockInput &block, int sequence)
{
    QByteArray record(1560, '\0');
    const QByteArray key = toGbk(block.answerKey).left(255);
    record[260] = char(quint8(key.size()));
    record.replace(261, key.size(), key);
    qToLittleEndian<qint32>(sequence, record.data() + 1540);
    qToLittleEndian<qint32>(block.questions, record.data() + 1544);
    qToLittleEndian<qint32>(block.options, record.data() + 1548);
    qToLittleEndian<qint32>(1, record.data() + 1552);
    qToLittleEndian<qint32>(block.firstQuestion, record.data() + 1556);
    return record;
}

bool importTemplate(Storage &storage, const QString &project, const QString &subject, PageSide side,
    const QByteArray &pageTiff, const QString &pageSource, const QList<BlockInput> &blocks, QString *message,
    const QList<VectorObject> &extraObjects, AfterImport after)
{
    if (!findProject(storage, project, subject))
        return fail(message, QStringLiteral("the project %1 has no subject %2").arg(project, subject));
    ImageBitmap bitmap;
    QString why;
    if (!bitmap.LoadFromBytesTIFF(pageTiff, &why))
        return fail(message, QStringLiteral("%1: not a readable TIFF page (%2)").arg(pageSource, why));
    // Groups drawn on the page stored before stay; blocks are replaced.
    VectorObjectList objects;
    // The stored page's objects other than the danxuan and duoxuan blocks are kept. If that page
    // does not decode, none of its objects are kept.
    const auto stored = storage.templatePage(project, subject, side);
    if (!stored)
        return fail(message, storage.lastError());
    if (*stored) {
        streamall::Content content;
        if (streamall::decode(**stored, content, why)) {
            for (const VectorObject &object : content.objects) {
                if (object.name != QLatin1String("danxuan") && object.name != QLatin1String("duoxuan"))
                    objects.add(object);
            }
        }
    }
    // Blocks are numbered from 1 in input order through the pre-increment below.
    int sequence = 0;
    for (const BlockInput &block : blocks) {
        VectorObject object;
        object.kind = ObjKind::Box;
        object.left = block.rect.x();
        object.top = block.rect.y();
        object.width = block.rect.width();
        object.height = block.rect.height();
        object.penColor = QColor(0, 0, 255);
        object.penWidth = 2;
        object.brushStyle = Qt::NoBrush;
        object.name = block.multiple ? QStringLiteral("duoxuan") : QStringLiteral("danxuan");
        object.userData = blockRecord(block, ++sequence);
        if (block.multiple) {
            object.brushStyle = Qt::SolidPattern;
            object.brushColor
                = QColor::fromRgb(14729408 & 0xff, (14729408 >> 8) & 0xff, (14729408 >> 16) & 0xff);
        }
        objects.add(object);
    }
    for (const VectorObject &object : extraObjects)
        objects.add(object);
    QByteArray page;
    if (!streamall::encode(bitmap, objects, page, why))
        return fail(message, QStringLiteral("%1: the page cannot be written (%2)").arg(pageSource, why));
    // Saving may be refused, and then its reason becomes the message. Nothing is cut or re-scored
    // after a refusal.
    const TemplateSaveOutcome outcome = saveTemplatePage(storage, project, subject, side, page);
    if (!outcome.saved)
        return fail(message, outcome.refusal);
    // The groups the save reports as needing a cut are cut at once; a failure here leaves the
    // template saved.
    if (!cutSheetsNow(storage, project, subject, outcome.toCut, &why))
        return fail(
            message, QStringLiteral("the template is saved, but cutting the sheets failed: %1").arg(why));
    if (after == AfterImport::Rescore && !rescoreSubject(storage, project, subject, QStringLiteral("(import-template)")).ok)
        return fail(message,
            QStringLiteral("the template is saved, but re-scoring the objective answers failed: %1")
                .arg(storage.lastError()));
    if (message)
        *message = QStringLiteral(
            "template %1 %2 %3 saved: %4 objective questions (%5 marks), %6 groups on both sides"
            " (%7 marks), %8 groups cut")
                       .arg(project, subject, sideWord(side))
                       .arg(outcome.summary.objectiveCount)
                       .arg(outcome.summary.objectiveMarks)
                       .arg(outcome.summary.subjectiveCount)
                       .arg(outcome.summary.subjectiveMarks)
                       .arg(outcome.toCut.size());
    return true;
}

bool importTemplateFiles(Storage &storage, const QString &project, const QString &subject, PageSide side,
    const QString &pagePath, const QString &blocksPath, QString *message)
{
    QFile file(pagePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(message, QStringLiteral("%1: cannot be read").arg(pagePath));
    QList<BlockInput> blocks;
    // With no blocks file the block list stays empty, so the saved page keeps no danxuan or
    // duoxuan blocks.
    if (!blocksPath.isEmpty()) {
        const auto rows = csvRows(blocksPath, message);
        if (!rows)
            return false;
        for (qsizetype i = 0; i < rows->size(); ++i) {
            const QStringList &row = (*rows)[i];
            int values[7];
            // A row needs a kind and seven integers: left, top, width, height, first question,
            // question count and option count. Parsing stops at the first value that is not an
            // integer.
            bool ok = row.size() >= 8
                && (row[0] == QLatin1String("danxuan") || row[0] == QLatin1String("duoxuan"));
            for (int k = 0; ok && k < 7; ++k)
                values[k] = row[k + 1].toInt(&ok);
            // Width and height must be at least 1, questions from 1 to 200, options from 2 to 10.
            // Any bad row rejects the whole file before anything is saved.
            if (!ok || values[2] < 1 || values[3] < 1 || values[5] < 1 || values[5] > 200 || values[6] < 2
                || values[6] > 10)
                return fail(message,
                    QStringLiteral(
                        "%1 line %2: expected kind,left,top,width,height,first_question,questions,options")
                        .arg(blocksPath)
                        .arg(i + 2));
            blocks << BlockInput{row[0] == QLatin1String("duoxuan"),
                QRect(values[0], values[1], values[2], values[3]), values[4], values[5], values[6], {}};
        }
    }
    return importTemplate(storage, project, subject, side, file.readAll(), pagePath, blocks, message);
}

} // namespace moheng::server
