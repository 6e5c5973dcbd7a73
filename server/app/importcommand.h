#pragma once
// The import commands of the server program (see exam/sheetimport.h for the
// formats): "import-sheets" and "import-template", run instead of the server
// on the same database file.

#include <QString>
#include <QStringList>

namespace moheng::server {

bool isImportCommand(const QString &word);
// arguments: the command word and what follows it. Returns the exit code;
// what was done goes to *out, a refusal to *err.
int runImportCommand(const QStringList &arguments, QString *out, QString *err);

} // namespace moheng::server
