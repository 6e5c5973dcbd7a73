// Fuzzes the server's reading of the account window's requests: adding one
// account, role changes, deletes and password settings.
//
// The first byte picks the request; the rest, in GBK, is cut on "&" into the
// fields that follow "setting" and the operation, as a request line is. What
// is taken must keep the limits the account list relies on.
#include "core/gbk.h"
#include "core/splitfields.h"
#include "fuzz/server/listfieldchecks.h"
#include "server/protocol/accountfields.h"

#include <QString>
#include <QStringList>

#include <cstdint>

using namespace moheng::server;
using moheng::fuzz::carriable;
using moheng::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    const QStringList values = moheng::fuzz::requestValues(data, size);
    switch (data[0] % 4) {
    case 0: {
        const auto decoded = decodeNewAccount(QStringList{"setting", "InsertOneTeacher"} + values);
        check(decoded || !decoded.error.isEmpty());
        if (!decoded)
            break;
        const NewAccount &a = *decoded.value;
        const int loginBytes = moheng::gbkLength(a.login);
        check(loginBytes >= MinLoginBytes && loginBytes <= MaxLoginBytes);
        check(a.login.compare(QStringLiteral("admin"), Qt::CaseInsensitive) != 0);
        check(!a.school.isEmpty() && !a.grade.isEmpty());
        for (const QString &value : {a.login, a.fullName, a.subject, a.school, a.grade})
            check(carriable(value) && value == value.trimmed());
        break;
    }
    case 1: {
        const auto decoded = decodeRoleChange(QStringList{"setting", "SaveTeacher"} + values);
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->login.isEmpty() && accountTitles().contains(decoded.value->title));
        break;
    }
    case 2: {
        const auto decoded = decodeAccountDelete(QStringList{"setting", "deleteTeacher"} + values);
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->isEmpty());
        break;
    }
    default: {
        const auto decoded = decodePasswordRequest(QStringList{"setting", "SetTeacher"} + values);
        check(decoded || !decoded.error.isEmpty());
        if (!decoded)
            break;
        switch (decoded.value->kind) {
        case PasswordRequest::Kind::Reset:
            check(!decoded.value->login.isEmpty());
            break;
        case PasswordRequest::Kind::Custom:
            check(decoded.value->password.size() >= MinCustomPasswordLength
                && decoded.value->password == decoded.value->password.trimmed());
            break;
        case PasswordRequest::Kind::Random:
            check(decoded.value->login.isEmpty() && decoded.value->password.isEmpty());
            break;
        }
        break;
    }
    }
    return 0;
}
