#pragma once
// What the marking workstation shows from its reply frames. The frames
// themselves (layout, writer and reader) are core/markingframes.h, shared
// with the server; this adds the texts the window puts on screen.

#include "core/markingframes.h"

#include <QString>

namespace moheng::marking {

// The caption of a double-marked or arbitration paper; empty for other
// papers (the caption then stays as it is). The caption label passes empty
// xm and grade.
QString paperWindowCaption(const PaperSlots &parsed, const QString &xm, const QString &grade,
    const QString &subject, const QString &tizu, const QString &maxscore);
QString counterText(const PaperSlots &parsed, bool subQuestionMode);

} // namespace moheng::marking
