/*
 * Marks the demo exam through WireClient in rounds. In each round the three markers log in one
 * after another, and for every group in demoGroups each marker asks for the next paper. Every
 * frame that comes back is answered with a score from scoreText, until the reply starts with
 * "isover" or "yuejuan&". Rounds repeat, at most six times, and stop once a whole round sends no
 * score. The return value is the total number of scores sent, or -1 on failure; *error is set for
 * a failed login, a group that never ends or a missing reply.
 */
#include "support/scriptedmarking.h"

#include "support/wireclient.h"

#include <QStringList>

namespace {

// One question group as the requests address it: subject, name and page code go into every
// request, while max, step and parts only shape the score text.
struct DemoGroup
{
    QString subject, name, page;
    int max = 0;
    int step = 1;
    int parts = 0; // sub-questions, each with max / parts
};

const QString Exam = QStringLiteral("2026年高二期末联考");

// Built anew on each call; only the third entry has parts (3, so each part is worth 12 / 3 = 4).
QList<DemoGroup> demoGroups()
{
    const QString math = QStringLiteral("数学"), chinese = QStringLiteral("语文");
    return {
        {math, QStringLiteral("第17题"), QStringLiteral("gk26sx17"), 12, 2, 0},
        {math, QStringLiteral("第18题"), QStringLiteral("gk26sx18"), 10, 1, 0},
        {math, QStringLiteral("第19题"), QStringLiteral("gk26sx19"), 12, 1, 3},
        {math, QStringLiteral("第20题"), QStringLiteral("gk26sx20"), 12, 1, 0},
        {math, QStringLiteral("第21题"), QStringLiteral("gk26sx21"), 12, 1, 0},
        {chinese, QStringLiteral("第16题"), QStringLiteral("gk26yw16"), 6, 1, 0},
        {chinese, QStringLiteral("作文"), QStringLiteral("gk26yw23"), 60, 1, 0},
    };
}

// Turns a running number k into a score inside the group's limits, so scores vary from paper to
// paper. With parts, the text is one "<n>" per part, each n in 0..each. Example: max 12, parts 3,
// k 5 gives each 4 and (5, 7, 9) % 5, so "<0><2><4>".
QString scoreText(const DemoGroup &group, int k)
{
    if (group.parts > 0) {
        QString text;
        const int each = group.max / group.parts;
        for (int p = 0; p < group.parts; ++p)
            text += QStringLiteral("<%1>").arg((k + 2 * p) % (each + 1));
        return text;
    }
    // Rounded down to a multiple of step. Example: max 12, step 2, k 4 gives (28 + 3) % 13 = 5,
    // then 5 - 1 = 4, so "4".
    int value = (k * 7 + 3) % (group.max + 1);
    value -= value % group.step;
    // Half marks on the essay, so that totals are not always whole.
    if (group.max == 60 && value < 60 && k % 2 == 1)
        return QString::number(value) + QStringLiteral(".5");
    return QString::number(value);
}

} // namespace

int markDemoExam(quint16 port, const QString &password, QString *error)
{
    const QStringList markers{
        QStringLiteral("teacher1"), QStringLiteral("teacher2"), QStringLiteral("teacher3")};
    // given counts every score sent over all rounds and markers; counter only grows, so no two
    // papers get the same k from it.
    int given = 0;
    int counter = 0;
    // Rounds until nobody gets a paper: second and arbitration marks become
    // due only after the first marks.
    for (int round = 0; round < 6; ++round) {
        // Counts the scores of this round only; zero means no marker got a paper, which ends the
        // loop below.
        int thisRound = 0;
        for (const QString &marker : markers) {
            // A new connection and login for every marker in every round; the client is dropped
            // when the marker's turn ends.
            auto client = WireClient::loggedIn(port, marker, password);
            if (!client) {
                if (error)
                    *error = marker + QStringLiteral(" could not log in");
                return -1;
            }
            for (const DemoGroup &group : demoGroups()) {
                QByteArray frame;
                // A refused or unwritten line returns -1 without setting *error.
                if (!client->sendLine({"yuejuan", "next", Exam, group.subject, group.name, group.page}))
                    return -1;
                frame = client->nextFrame();
                int guard = 0;
                // An empty frame (nothing within nextFrame's default wait, or a closed connection)
                // or a frame starting "isover" or "yuejuan&" leaves the loop; any other frame is
                // taken as a paper.
                while (!frame.isEmpty() && !frame.startsWith("isover") && !frame.startsWith("yuejuan&")) {
                    // Caps the loop at 10000 scores per marker and group, so a server that never
                    // ends a group cannot hang the run.
                    if (++guard > 10000) {
                        if (error)
                            *error = QStringLiteral("%1 keeps getting papers of %2").arg(marker, group.name);
                        return -1;
                    }
                    // A marker of another group is refused; a paper gets a score.
                    const QString score = scoreText(group, counter++ + markers.indexOf(marker) * 5);
                    if (!client->sendLine({"yuejuan", "score", Exam, group.subject, score, group.page, ""}))
                        return -1;
                    ++given;
                    ++thisRound;
                    frame = client->nextFrame();
                }
                // The loop also ends on an empty frame; that case is treated as a failure here,
                // not as the end of the group.
                if (frame.isEmpty()) {
                    if (error)
                        *error = QStringLiteral("no reply to %1 in %2").arg(marker, group.name);
                    return -1;
                }
            }
        }
        if (thisRound == 0)
            break;
    }
    return given;
}
