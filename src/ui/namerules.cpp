#include "ui/namerules.h"

// Checks each character of name against the fixed set; an empty name passes.
bool hasForbiddenCharacter(const QString &name)
{
    static const QString forbidden = QStringLiteral("<>*.?:|()[]&;'\"\\/_");
    for (const QChar c : name) {
        if (forbidden.contains(c))
            return true;
    }
    return false;
}
