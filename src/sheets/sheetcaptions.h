#pragma once
// The captions of the answer-sheet windows' message boxes: most carry the
// sheet windows' own caption, some the working windows' one.

#include <QString>

namespace moheng::sheets {

inline QString sheetCaption()
{
    return QStringLiteral("网上阅卷系统客户端");
}

inline QString workCaption()
{
    return QStringLiteral("网上阅卷客户端");
}

} // namespace moheng::sheets
