#pragma once
// The split dialog's state: the questions not yet assigned (with their check
// marks), the new subjects with their questions, and the rules for reading
// the server's list, adding a new subject, dropping checked questions onto
// one, removing, and the texts sent back.

#include <QList>
#include <QString>
#include <QStringList>

namespace moheng::scores {

struct NewSubject
{
    QString name;
    QStringList questions;
};

class SplitModel
{
public:
    // The reply to "getXmSubjectTizu"; false (nothing changed) unless it is
    // longer than 20 bytes and starts with "getXmSubjectTizuSuccess".
    bool readReply(const QString &reply);

    // "增加": the trimmed name needs at least 4 GBK bytes (shorter ones are
    // ignored, why stays empty); a name with a character project names may
    // not hold, or one already in the tree or equal to the subject split, is
    // refused with why. True when added.
    bool addSubject(const QString &name, const QString &splitSubject, QString *why);
    // A drop onto tree node (top-level index, or a child's parent): the
    // checked list entries, last to first, become its children.
    void dropChecked(int subject);
    // "删除" of a child (question >= 0) or of a whole new subject.
    void remove(int subject, int question);

    QString splitText() const; // "<subject name=N><q>...</subject>" for subjects with questions
    QString splitResult() const; // "<N>" for subjects with questions

    QStringList list;
    QList<bool> checked;
    QList<NewSubject> subjects;
    bool sorted = false; // once something was removed, the list stays sorted

private:
    void addToList(const QString &entry);
};

} // namespace moheng::scores
