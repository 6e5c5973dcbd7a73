/*
 * Turns the '&'-split fields of the answer-sheet requests into request structs or a refusal with
 * an English reason. Each decoder checks the field count first, then, through blankValue, that the
 * fields it needs are not blank, then any fixed shape such as the exam number, the view word or
 * the stream. Projects pass through bareProjectName and subjects are trimmed. sheetFileName and
 * parseSheetFileName build and read the same page names, so a name made by one is accepted by the
 * other.
 */
#include "server/protocol/sheetrequests.h"

#include <QRegularExpression>

namespace moheng::server {

// templatefields.h: the bare project name of a name as a window sends it
// (that header cannot be included beside markingrequests.h).
QString bareProjectName(const QString &wireName);

namespace {

// The project of field 2 as stored: trimmed, the bracketed grade dropped.
QString projectOf(const QStringList &fields)
{
    // Field 2 holds the project in every request here except the sheet image request.
    return bareProjectName(fields.at(2).trimmed());
}

QString fieldCount(const QStringList &fields, const char *expected)
{
    // For example, three fields against "5" reads "3 fields instead of 5".
    return QStringLiteral("%1 fields instead of %2").arg(fields.size()).arg(QLatin1String(expected));
}

// The project and subject of fields 2 and 3, trimmed as the windows trim
// them; the reason when one that is needed is blank.
std::optional<QString> blankValue(const QStringList &fields, int first, int last)
{
    // Checks the indexes first to last inclusive and reports the first blank one counted from 1,
    // so a blank index 2 gives "field 3 is empty". A missing index reads as empty through value(),
    // so it is reported too.
    for (int i = first; i <= last; ++i) {
        if (fields.value(i).trimmed().isEmpty())
            return QStringLiteral("field %1 is empty").arg(i + 1);
    }
    return std::nullopt;
}

std::optional<StreamFilter> streamOfNumber(const QString &text)
{
    // Exact match only: no trimming, and no number stands for All.
    if (text == QLatin1String("1"))
        return StreamFilter::Science;
    if (text == QLatin1String("2"))
        return StreamFilter::Arts;
    return std::nullopt;
}

std::optional<StreamFilter> streamOfText(const QString &text)
{
    // Two words both select everybody; the text must match exactly.
    if (text == QStringLiteral("全部") || text == QStringLiteral("全体"))
        return StreamFilter::All;
    if (text == QStringLiteral("理科"))
        return StreamFilter::Science;
    if (text == QStringLiteral("文科"))
        return StreamFilter::Arts;
    return std::nullopt;
}

} // namespace

bool isSheetExamNumber(const QString &text)
{
    // ASCII only, no trimming, whole string; callers trim before asking.
    static const QRegularExpression shape(QStringLiteral("^[0-9A-Za-z_-]{1,20}$"));
    return shape.match(text).hasMatch();
}

BodyResult<SheetImageRequest> decodeSheetImageRequest(const QStringList &fields)
{
    using Result = BodyResult<SheetImageRequest>;
    if (fields.size() != 5)
        return Result::refused(fieldCount(fields, "5"));
    if (const auto why = blankValue(fields, 1, 2))
        return Result::refused(*why);
    // Unlike the other requests here, the project is field 1, the subject field 2 and the exam
    // number field 3.
    SheetImageRequest request{
        bareProjectName(fields.at(1).trimmed()), fields.at(2).trimmed(), fields.at(3).trimmed()};
    if (!isSheetExamNumber(request.examNumber))
        return Result::refused(QStringLiteral("the exam number is not one"));
    // The view word is compared untrimmed and case-sensitive; "head" asks for Detail.
    const QString &view = fields.at(4);
    if (view == QLatin1String("front"))
        request.view = SheetView::Front;
    else if (view == QLatin1String("back"))
        request.view = SheetView::Back;
    else if (view == QLatin1String("head"))
        request.view = SheetView::Detail;
    else
        return Result::refused(QStringLiteral("the side is neither front, back nor head"));
    return {request, {}};
}

BodyResult<UploadRequest> decodeUploadProgress(const QStringList &fields)
{
    using Result = BodyResult<UploadRequest>;
    if (fields.size() != 4 && fields.size() != 5)
        return Result::refused(fieldCount(fields, "4 or 5"));
    if (const auto why = blankValue(fields, 2, 3))
        return Result::refused(*why);
    UploadRequest request{projectOf(fields), fields.at(3).trimmed()};
    // With four fields the stream stays at All.
    if (fields.size() == 5) {
        const auto stream = streamOfNumber(fields.at(4));
        if (!stream)
            return Result::refused(QStringLiteral("the stream is neither 1 nor 2"));
        request.stream = *stream;
    }
    return {request, {}};
}

BodyResult<UploadRequest> decodeSchoolUploadProgress(const QStringList &fields)
{
    using Result = BodyResult<UploadRequest>;
    if (fields.size() != 5)
        return Result::refused(fieldCount(fields, "5"));
    if (const auto why = blankValue(fields, 2, 4))
        return Result::refused(*why);
    // The school is required but kept untrimmed; the stream is always All.
    return {UploadRequest{projectOf(fields), fields.at(3).trimmed(), StreamFilter::All, fields.at(4)}, {}};
}

BodyResult<UploadRequest> decodeNotUploadedRequest(const QStringList &fields)
{
    using Result = BodyResult<UploadRequest>;
    if (fields.size() != 4 && fields.size() != 5)
        return Result::refused(fieldCount(fields, "4 or 5"));
    if (const auto why = blankValue(fields, 2, 3))
        return Result::refused(*why);
    UploadRequest request{projectOf(fields), fields.at(3).trimmed()};
    // Here the stream is a word and may also be All.
    if (fields.size() == 5) {
        const auto stream = streamOfText(fields.at(4));
        if (!stream)
            return Result::refused(QStringLiteral("the stream is not 全部, 理科 or 文科"));
        request.stream = *stream;
    }
    return {request, {}};
}

BodyResult<QString> decodeWholeProjectRequest(const QStringList &fields)
{
    using Result = BodyResult<QString>;
    if (fields.size() != 5)
        return Result::refused(fieldCount(fields, "5"));
    if (const auto why = blankValue(fields, 2, 2))
        return Result::refused(*why);
    // The windows send "abc" and "1" in the subject's and stream's places.
    if (fields.at(3) != QLatin1String("abc") || fields.at(4) != QLatin1String("1"))
        return Result::refused(QStringLiteral("the request is not the whole project's (abc&1)"));
    // Only the project is returned; fields 3 and 4 served only for the fixed check above.
    return {projectOf(fields), {}};
}

BodyResult<SubjectRef> decodeAbsentWithScores(const QStringList &fields)
{
    using Result = BodyResult<SubjectRef>;
    if (fields.size() != 5)
        return Result::refused(fieldCount(fields, "5"));
    if (const auto why = blankValue(fields, 2, 3))
        return Result::refused(*why);
    // The last field must be exactly "2", with no blanks around it.
    if (fields.at(4) != QLatin1String("2"))
        return Result::refused(QStringLiteral("the last field is not 2"));
    return {SubjectRef{projectOf(fields), fields.at(3).trimmed()}, {}};
}

QString sheetFileName(const QString &examNumber, bool back)
{
    // For example, sheetFileName("A01", true) gives "A01_back.tif".
    return examNumber + (back ? QStringLiteral("_back.tif") : QStringLiteral("_front.tif"));
}

std::optional<SheetFile> parseSheetFileName(const QString &name)
{
    // The exam part uses the isSheetExamNumber alphabet. Because the suffix is anchored, an exam
    // number holding "_front" still reads back whole: "x_front_back.tif" gives x_front, back. The
    // ".tif" is case-sensitive.
    static const QRegularExpression shape(QStringLiteral("^([0-9A-Za-z_-]{1,20})_(front|back)\\.tif$"));
    const auto match = shape.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    return SheetFile{match.captured(1), match.captured(2) == QLatin1String("back")};
}

BodyResult<SheetFileRequest> decodeSheetFileRequest(const QStringList &fields)
{
    using Result = BodyResult<SheetFileRequest>;
    if (fields.size() != 5)
        return Result::refused(fieldCount(fields, "5"));
    if (const auto why = blankValue(fields, 2, 3))
        return Result::refused(*why);
    const auto file = parseSheetFileName(fields.at(4));
    if (!file)
        return Result::refused(QStringLiteral("the file name is not one of a sheet's pages"));
    return {SheetFileRequest{projectOf(fields), fields.at(3).trimmed(), *file}, {}};
}

BodyResult<SubjectRef> decodeExceptionalRequest(const QStringList &fields, const QString &last)
{
    using Result = BodyResult<SubjectRef>;
    if (fields.size() != 5)
        return Result::refused(fieldCount(fields, "5"));
    // Only the project must be non-blank; a blank subject becomes an empty string. The last field
    // must equal the caller's word exactly.
    if (const auto why = blankValue(fields, 2, 2))
        return Result::refused(*why);
    if (fields.at(4) != last)
        return Result::refused(QStringLiteral("the last field is not %1").arg(last));
    return {SubjectRef{projectOf(fields), fields.at(3).trimmed()}, {}};
}

BodyResult<SheetDeletion> decodeSheetDeletion(const QStringList &fields)
{
    using Result = BodyResult<SheetDeletion>;
    if (fields.size() != 5 && fields.size() != 6)
        return Result::refused(fieldCount(fields, "5 or 6"));
    // The last index checked is the final field, so in either form every field from the project on
    // must be non-blank.
    if (const auto why = blankValue(fields, 2, int(fields.size()) - 1))
        return Result::refused(*why);
    SheetDeletion deletion{projectOf(fields), fields.at(3).trimmed()};
    // Five fields name one examinee's sheet. Six name a school and a stream, with the school kept
    // untrimmed and the exam number left empty.
    if (fields.size() == 5) {
        deletion.examNumber = fields.at(4).trimmed();
        if (!isSheetExamNumber(deletion.examNumber))
            return Result::refused(QStringLiteral("the exam number is not one"));
        return {deletion, {}};
    }
    deletion.school = fields.at(4);
    // Both whole-group words of streamOfText are accepted here.
    const auto stream = streamOfText(fields.at(5));
    if (!stream)
        return Result::refused(QStringLiteral("the stream is not 全体, 理科 or 文科"));
    deletion.stream = *stream;
    return {deletion, {}};
}

BodyResult<RemarkFetch> decodeRemarkFetch(const QStringList &fields)
{
    using Result = BodyResult<RemarkFetch>;
    if (fields.size() != 7)
        return Result::refused(fieldCount(fields, "7"));
    if (const auto why = blankValue(fields, 2, 6))
        return Result::refused(*why);
    // Subject, group and page are kept untrimmed; only the exam number is trimmed and
    // shape-checked.
    RemarkFetch fetch{projectOf(fields), fields.at(3), fields.at(4), fields.at(5), fields.at(6).trimmed()};
    if (!isSheetExamNumber(fetch.examNumber))
        return Result::refused(QStringLiteral("the exam number is not one"));
    return {fetch, {}};
}

BodyResult<ScoreRequest> decodeRemarkScore(const QStringList &fields)
{
    // A refusal from decodeScore is returned unchanged; on success the project is replaced by the
    // bare name from field 2.
    auto decoded = decodeScore(fields);
    if (decoded)
        decoded.value->group.project = projectOf(fields);
    // The score must be non-blank after trimming, even where decodeScore accepted it.
    if (decoded && decoded.value->score.trimmed().isEmpty())
        return BodyResult<ScoreRequest>::refused(QStringLiteral("the score is empty"));
    return decoded;
}

} // namespace moheng::server
