// Fuzzes the server's reading of the answer-sheet windows' requests.
//
// The first byte picks the request; the rest, in GBK, is the request line
// after the family and operation, cut on "&". An accepted request names a
// project, and an exam number it accepts can name a file unchanged.
#include "fuzz/server/listfieldchecks.h"
#include "server/protocol/sheetrequests.h"

#include <QString>
#include <QStringList>

#include <cstdint>

using namespace moheng::server;
using moheng::fuzz::check;

namespace {

// Holds only when isSheetExamNumber accepts the number and it has neither '/' nor '.', so the
// number cannot add a directory step or an extension when it is used as a file name.
bool fileSafe(const QString &number)
{
    return isSheetExamNumber(number) && !number.contains(u'/') && !number.contains(u'.');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input has no selector byte for data[0], so it is skipped; inputs over 4096 bytes
    // are skipped too.
    if (size == 0 || size > 4096)
        return 0;
    const QStringList values = moheng::fuzz::requestValues(data, size);
    // Prepends the family and operation words, so each decoder gets the whole request line the
    // connection would pass it.
    const auto fields = [&values](const char *family, const char *operation) {
        return QStringList{family, operation} + values;
    };
    // The selector byte modulo 10 picks a request: byte 13 reaches case 3, and bytes 9, 19 and 29
    // reach the remark-score default.
    switch (data[0] % 10) {
    case 0: {
        // This request's line starts with a single command word, with no family before it.
        const auto decoded = decodeSheetImageRequest(QStringList{"getsudentSj"} + values);
        // Every decoder must either accept or refuse with a non-empty reason; refusing silently
        // fails the check.
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->project.isEmpty() && fileSafe(decoded.value->examNumber));
        break;
    }
    case 1: {
        const auto decoded = decodeUploadProgress(fields("setting", "getSjUploadProgress"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->project.isEmpty() && !decoded.value->subject.isEmpty());
        break;
    }
    case 2: {
        const auto decoded = decodeSchoolUploadProgress(fields("setting", "getOneSchoolSjUploadProgress"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->school.trimmed().isEmpty());
        break;
    }
    case 3: {
        // Only the accept-or-reason rule is checked here; an accepted request has no further
        // property to test.
        const auto decoded = decodeNotUploadedRequest(fields("setting", "getSjNotUploadProgress"));
        check(decoded || !decoded.error.isEmpty());
        break;
    }
    case 4: {
        const auto decoded = decodeWholeProjectRequest(fields("setting", "getSjUploadTjProgress"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->isEmpty());
        break;
    }
    case 5: {
        const auto decoded = decodeSheetFileRequest(fields("yuejuan", "getExceptSjImage"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded) {
            check(fileSafe(decoded.value->file.examNumber));
            // The name rebuilt from the exam number and side must equal the third field as sent;
            // value(2) is an empty string when fewer than three fields arrive.
            check(sheetFileName(decoded.value->file.examNumber, decoded.value->file.back) == values.value(2));
        }
        break;
    }
    case 6: {
        const auto decoded
            = decodeExceptionalRequest(fields("yuejuan", "getExceptSjInfo"), QStringLiteral("first"));
        check(decoded || !decoded.error.isEmpty());
        break;
    }
    case 7: {
        const auto decoded = decodeSheetDeletion(fields("setting", "deleteSjUploadX"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(decoded.value->examNumber.isEmpty() != decoded.value->school.isEmpty()
                && (decoded.value->examNumber.isEmpty() || fileSafe(decoded.value->examNumber)));
        break;
    }
    case 8: {
        const auto decoded = decodeRemarkFetch(fields("b_yuejuan", "b_next"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(fileSafe(decoded.value->examNumber));
        break;
    }
    default: {
        const auto decoded = decodeRemarkScore(fields("b_yuejuan", "b_score"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->score.trimmed().isEmpty());
        break;
    }
    }
    return 0;
}
