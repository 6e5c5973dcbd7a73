// Fuzzes the server's reading of the login, the password change, the server
// parameters, new hosted servers, administrator messages, the account list's
// filters and a subject's stream list.
//
// The first byte picks the request; the rest, in GBK, is the request line
// after its command words, cut on "&" as the connection cuts it. What is
// taken must keep the limits the replies and the stored lists rely on.
#include "core/gbk.h"
#include "core/splitfields.h"
#include "fuzz/server/listfieldchecks.h"
#include "server/protocol/accountfields.h"
#include "server/protocol/adminmessage.h"
#include "server/protocol/loginfields.h"
#include "server/protocol/serverfields.h"

#include <QString>
#include <QStringList>

#include <cstdint>

using namespace moheng::server;
using moheng::fuzz::check;

namespace {

// A hosted-server value travels inside "<ym>N;DOMAIN;SCHOOL;DATE</ym>".
bool fitsRecord(const QString &value)
{
    for (const QChar c : value) {
        if (c == QLatin1Char(';') || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    const QStringList values = moheng::fuzz::requestValues(data, size);
    switch (data[0] % 8) {
    case 0: {
        const auto decoded = decodeLogin(QStringList{"teacherlogin"} + values);
        check(decoded || !decoded.error.isEmpty());
        check(bool(decoded) == (values.size() == 2 || values.size() == 3));
        break;
    }
    case 1: {
        const auto decoded = decodePasswordChange(QStringList{"TeacherModifyPw"} + values);
        check(decoded || !decoded.error.isEmpty());
        if (decoded) {
            const QString &password = decoded.value->newPassword;
            check(!decoded.value->user.isEmpty() && usablePassword(password));
            check(password.size() >= MinPasswordChars && password.size() <= MaxPasswordChars);
            check(!password.contains(QLatin1Char('&')) && !password.contains(QLatin1Char('\n')));
        }
        break;
    }
    case 2: {
        const auto decoded
            = decodeServerOptionsTarget(QStringList{"setting", "servercfg", "YuMingSvrCfg"} + values);
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->trimmed().isEmpty() && decoded.value->size() <= MaxTargetLength);
        break;
    }
    case 3: {
        const auto decoded
            = decodeServerOptionsSave(QStringList{"setting", "servercfg", "YuMingSvrCfgSave"} + values);
        check(decoded || !decoded.error.isEmpty());
        if (decoded) {
            check(!decoded.value->values.isEmpty());
            for (auto it = decoded.value->values.cbegin(); it != decoded.value->values.cend(); ++it)
                check(it.key() >= 1 && it.key() <= 7);
        }
        break;
    }
    case 4: {
        const auto decoded = decodeNewHostedServer(QStringList{"setting", "yuming", "NewYuMing"} + values);
        check(decoded || !decoded.error.isEmpty());
        if (decoded) {
            const NewHostedServer &server = *decoded.value;
            check(!server.domain.isEmpty() && server.domain.size() <= MaxDomainLength);
            check(!server.school.isEmpty() && server.school.size() <= MaxSchoolLength);
            check(fitsRecord(server.domain) && fitsRecord(server.school));
            check(server.school == server.school.trimmed() && !server.domain.contains(QLatin1Char(' ')));
        }
        break;
    }
    case 6: {
        const auto decoded = decodeAccountFilter(QStringList{"setting", "GetTeacherListSearch"} + values);
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(decoded.value->size() <= MaxListNameLength && *decoded.value == decoded.value->trimmed());
        break;
    }
    case 7: {
        const auto decoded = decodeSubjectStreamsRequest(QStringList{"setting", "GetkemuFenkeList"} + values);
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->isEmpty() && decoded.value->size() <= MaxListNameLength);
        break;
    }
    default: {
        const auto decoded = decodeAdminMessage(QStringList{"setting", "sendMsg"} + values);
        check(decoded || !decoded.error.isEmpty());
        if (decoded) {
            check(!decoded.value->recipient.isEmpty());
            check(!decoded.value->text.isEmpty() && decoded.value->text.size() <= MaxAdminMessageLength);
            // Whatever the text, its frames stay short enough to be shown whole.
            for (const QByteArray &frame : adminMessageFrames(decoded.value->text))
                check(frame.size() <= MaxAdminMessageFrame);
        }
        break;
    }
    }
    return 0;
}
