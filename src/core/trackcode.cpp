/*
 * Maps track texts to their numeric codes and back. Codes 3 and up index a list of three-subject
 * combinations that is built once, on first use, from the six subjects, so the loop order fixes
 * every such code.
 */
#include "core/trackcode.h"

#include <QStringList>

namespace moheng {

namespace {

const QStringList &combinations()
{
    // Three of 物 化 生 政 史 地 in the order of that list, lexicographically.
    static const QStringList list = [] {
        const QString subjects = QStringLiteral("物化生政史地");
        QStringList made;
        // Keeping a < b < c puts each combination in subject-list order and gives the 20 texts:
        // a=0, b=1, c=2 makes "物化生" at index 0, which is code 3.
        for (int a = 0; a < subjects.size(); ++a) {
            for (int b = a + 1; b < subjects.size(); ++b) {
                for (int c = b + 1; c < subjects.size(); ++c)
                    made.append(QString(subjects[a]) + subjects[b] + subjects[c]);
            }
        }
        return made;
    }();
    return list;
}

} // namespace

std::optional<int> trackCodeOf(const QString &text)
{
    if (text == QStringLiteral("理") || text == QStringLiteral("理科"))
        return 1;
    if (text == QStringLiteral("文") || text == QStringLiteral("文科"))
        return 2;
    const int at = combinations().indexOf(text);
    if (at >= 0)
        return at + 3;
    return std::nullopt;
}

QString trackCombination(int code)
{
    // Codes 0, 1, 2 and anything above 22 give an empty text; the grid then shows "无" for them,
    // and the export writes the number.
    return code >= 3 && code <= LastTrackCode ? combinations().at(code - 3) : QString();
}

QString trackGridText(int code)
{
    if (code == 1)
        return QStringLiteral("理");
    if (code == 2)
        return QStringLiteral("文");
    const QString combination = trackCombination(code);
    return combination.isEmpty() ? QStringLiteral("无") : combination;
}

QString trackExportText(int code)
{
    if (code == 0)
        return QStringLiteral("无");
    if (code == 1)
        return QStringLiteral("理科");
    if (code == 2)
        return QStringLiteral("文科");
    const QString combination = trackCombination(code);
    return combination.isEmpty() ? QString::number(code) : combination;
}

} // namespace moheng
