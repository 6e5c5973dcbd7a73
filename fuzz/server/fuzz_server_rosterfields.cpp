// Fuzzes the server's reading of the roster requests and bodies: the
// examinee window's fields, the roster block and the teacher block.
//
// The first byte picks what is read; the rest, in GBK, is either cut on "&"
// into request fields or taken whole as a block body. What is taken must
// keep the limits the stored rosters and their replies rely on.
#include "core/gbk.h"
#include "core/trackcode.h"
#include "fuzz/server/listfieldchecks.h"
#include "server/protocol/rosterfields.h"

#include <QString>
#include <QStringList>

#include <cstdint>

using namespace moheng::server;
using moheng::fuzz::check;

namespace {

// No value may hold what separates the values of the roster replies,
// bodies and export records.
bool storable(const QString &value)
{
    for (const QChar c : value) {
        if (QStringLiteral("<>[],;&").contains(c) || c.unicode() < 0x20)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 8192)
        return 0;
    const QStringList values = moheng::fuzz::requestValues(data, size);
    const QString body
        = moheng::fromGbk(QByteArrayView(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)));
    switch (data[0] % 6) {
    case 0: {
        const auto search = decodeRosterSearch(QStringList{"setting", "GetStudentListSearch"} + values);
        check(search || !search.error.isEmpty());
        if (search)
            check(!search.value->text.isEmpty() && storable(search.value->text)
                && storable(search.value->grade));
        break;
    }
    case 1: {
        const auto added = decodeNewExaminee(QStringList{"setting", "InsertOneStudent"} + values);
        check(added || !added.error.isEmpty());
        if (added) {
            const RosterRow &row = added.value->row;
            check(isExamNumber(row.examNumber) && !row.name.isEmpty() && !row.school.isEmpty());
            check(row.track >= 1 && row.track <= moheng::LastTrackCode);
            for (const QString &value : {row.examNumber, row.name, row.school, row.className})
                check(storable(value) && value == value.trimmed());
        }
        break;
    }
    case 2: {
        const auto removal = decodeRosterDelete(QStringList{"setting", "DelOneStudent"} + values);
        check(removal || !removal.error.isEmpty());
        if (removal)
            check(!removal.value->value.isEmpty() && storable(removal.value->value));
        break;
    }
    case 3: {
        const auto grade = decodeRosterAnnounce(QStringList{"setting", "InsertStudentNamelist"} + values);
        check(grade || !grade.error.isEmpty());
        if (grade)
            check(!grade.value->trimmed().isEmpty() && storable(*grade.value));
        break;
    }
    case 4: {
        const auto rows = decodeRosterBody(body);
        check(rows || !rows.error.isEmpty());
        if (!rows)
            break;
        for (const RosterRow &row : *rows.value) {
            check(isExamNumber(row.examNumber) && row.electives.size() == 6);
            check(row.track >= 0 && row.track <= moheng::LastTrackCode);
            for (const QString &value :
                QStringList{row.examNumber, row.name, row.school, row.className, row.room, row.seat}
                    + row.electives)
                check(storable(value) && value == value.trimmed());
        }
        break;
    }
    case 5: {
        const auto rows = decodeTeacherBody(body);
        check(rows || !rows.error.isEmpty());
        if (!rows)
            break;
        for (const TeacherRow &row : *rows.value) {
            const int loginBytes = moheng::gbkLength(row.login);
            check(loginBytes >= 4 && loginBytes <= 16);
            check(row.login.compare(QStringLiteral("admin"), Qt::CaseInsensitive) != 0);
            const int passwordBytes = moheng::gbkLength(row.password);
            check(row.password.isEmpty() || (passwordBytes >= 6 && passwordBytes <= 10));
            for (const QString &value :
                {row.login, row.fullName, row.subject, row.school, row.grade, row.password})
                check(storable(value) && value == value.trimmed());
        }
        break;
    }
    }
    return 0;
}
