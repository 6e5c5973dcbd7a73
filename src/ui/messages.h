#pragma once
// Texts that many working windows show the same way; one spelling here keeps
// the windows (and the tests that read the texts back) in step.

#include <QString>

// After a list or a setting was saved on the server.
inline QString savedMessage()
{
    return QStringLiteral("保存成功!");
}
// After the server refused to save.
inline QString saveFailedMessage()
{
    return QStringLiteral("保存失败!");
}
// An added row repeats an earlier one.
inline QString duplicateValueMessage()
{
    return QStringLiteral("值重复!");
}
