#pragma once
// The fields of the answer-sheet windows' requests: the sheet image by exam
// number ("getsudentSj&..."), the upload statistics ("setting&getSj..."),
// the exceptional sheets ("yuejuan&getExceptSj...", "process_except_sj",
// "process_yasuo_sj", "downYichangSj"), the deletion of uploaded sheets
// ("setting&deleteSjUploadX") and named re-marking ("b_yuejuan&b_next",
// "b_yuejuan&b_score"). Each is read into what it asks for or refused with
// the reason. The fields are the request line already split on "&"; field 0
// is the family, field 1 the operation. Whether the project, subject or
// sheet exist is for the handler.
//
// Pure functions: no storage, no sockets.

#include "server/protocol/adminbodies.h"
#include "server/protocol/markingrequests.h"

#include <QString>
#include <QStringList>

namespace moheng::server {

// What the sheet image request asks for: one side, or the front with the
// examinee's scores ("head").
enum class SheetView { Front, Back, Detail };

struct SheetImageRequest
{
    QString project;
    QString subject;
    QString examNumber;
    SheetView view = SheetView::Front;
    bool operator==(const SheetImageRequest &other) const = default;
};

// Exam numbers the sheet requests accept: 1 to 20 letters, digits, "-" or
// "_" (so an exam number can name a file inside an archive unchanged).
bool isSheetExamNumber(const QString &text);

// "getsudentSj&XM&SUBJECT&EXAM&front|back|head".
BodyResult<SheetImageRequest> decodeSheetImageRequest(const QStringList &fields);

// The stream filter of the upload statistics: everybody, or the examinees
// of track 1 (理科) or 2 (文科).
enum class StreamFilter { All = 0, Science = 1, Arts = 2 };

struct UploadRequest
{
    QString project;
    QString subject;
    StreamFilter stream = StreamFilter::All;
    QString school; // getOneSchoolSjUploadProgress only
    bool operator==(const UploadRequest &other) const = default;
};

// "setting&getSjUploadProgress&XM&SUBJECT[&1|&2]".
BodyResult<UploadRequest> decodeUploadProgress(const QStringList &fields);
// "setting&getOneSchoolSjUploadProgress&XM&SUBJECT&SCHOOL".
BodyResult<UploadRequest> decodeSchoolUploadProgress(const QStringList &fields);
// "setting&getSjNotUploadProgress&XM&SUBJECT[&全部|理科|文科]".
BodyResult<UploadRequest> decodeNotUploadedRequest(const QStringList &fields);
// "setting&getSjUploadTjProgress&XM&abc&1" and the same shape of
// getQksjTjProgress and resetQksjTjProgress: the project.
BodyResult<QString> decodeWholeProjectRequest(const QStringList &fields);
// "setting&getSjQuekaoHaveScore&XM&SUBJECT&2".
BodyResult<SubjectRef> decodeAbsentWithScores(const QStringList &fields);

// The file names the sheet lists give a sheet's pages: "<exam>_front.tif",
// "<exam>_back.tif"; read back by the image request.
QString sheetFileName(const QString &examNumber, bool back);
struct SheetFile
{
    QString examNumber;
    bool back = false;
    bool operator==(const SheetFile &other) const = default;
};
std::optional<SheetFile> parseSheetFileName(const QString &name);

struct SheetFileRequest
{
    QString project;
    QString subject;
    SheetFile file;
    bool operator==(const SheetFileRequest &other) const = default;
};
// "yuejuan&getExceptSjImage&XM&SUBJECT&FILE", the file a name of sheetFileName.
BodyResult<SheetFileRequest> decodeSheetFileRequest(const QStringList &fields);

// "yuejuan&getExceptSjInfo&XM&SUBJECT&first" and process_except_sj,
// process_yasuo_sj, downYichangSj with "next": the project is needed, the
// subject may be empty (every subject of the project).
BodyResult<SubjectRef> decodeExceptionalRequest(const QStringList &fields, const QString &last);

struct SheetDeletion
{
    QString project;
    QString subject;
    QString examNumber; // one examinee's sheet, or
    QString school; // every sheet of a school's examinees of the stream
    StreamFilter stream = StreamFilter::All;
    bool operator==(const SheetDeletion &other) const = default;
};
// "setting&deleteSjUploadX&XM&SUBJECT&EXAM" or
// "setting&deleteSjUploadX&XM&SUBJECT&SCHOOL&全体|理科|文科".
BodyResult<SheetDeletion> decodeSheetDeletion(const QStringList &fields);

struct RemarkFetch
{
    QString project;
    QString subject;
    QString group; // the name, as the tree shows it
    QString pageKey;
    QString examNumber;
    bool operator==(const RemarkFetch &other) const = default;
};
// "b_yuejuan&b_next&XM&SUBJECT&GROUP&PAGE&EXAM".
BodyResult<RemarkFetch> decodeRemarkFetch(const QStringList &fields);
// "b_yuejuan&b_score&XM&SUBJECT&SCORE&PAGE&[ANNOTATIONS]": the score shape of
// the workstation (decodeScore).
BodyResult<ScoreRequest> decodeRemarkScore(const QStringList &fields);

} // namespace moheng::server
