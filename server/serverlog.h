#pragma once
// The server's log category. The log never carries a password: handlers log
// command words and account names only.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcServer)
