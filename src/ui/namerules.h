#pragma once
// Rules shared by the names of projects, grades and subjects. These names
// travel inside tagged records that have no escaping, so some characters
// would break the records of every later entry.

#include <QString>

// The forbidden characters: < > * . ? : | ( ) [ ] & ; ' " \ / _
bool hasForbiddenCharacter(const QString &name);
