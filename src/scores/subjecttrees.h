#pragma once
// The three trees of the score statistics window as data: the subjects (a
// split subject with its parts), the science and the liberal-arts subjects;
// how the server's arrangement fills them, how they are sent back, what a
// drop onto a stream tree does, and which generation each button may ask.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::scores {

struct SubjectPart
{
    QString name;
    bool checked = false;
};

struct SubjectNode
{
    QString name;
    bool checked = false;
    QList<SubjectPart> parts;
};

struct SubjectTrees
{
    QList<SubjectNode> origin;
    QStringList science;
    QStringList arts;

    int nodeCount() const; // top-level nodes and their parts
};

// Fills the trees from the text after "getXmSubjectListSuccess": plain
// subjects first, then split subjects with their parts, then the streams;
// without a main part every "<name>" is a subject.
SubjectTrees parseArrangement(const QString &rest);
// "<main>...</main><li>...</li><wen>...</wen>".
QString arrangementText(const SubjectTrees &trees);
// "<main><sb css>X</sb>...</main>" of the checked top-level subjects.
QString checkedSubjectList(const SubjectTrees &trees);
// The five groups of "S--[full][excellent][pass][weight]".
std::optional<QStringList> parseDetail(const QString &text);

// A drop onto a stream tree: every checked node of the subjects, last to
// first with parts included, is added (by name, or the detail pattern's
// first group) unless the target holds it already, and unchecked.
void dropChecked(SubjectTrees &trees, QStringList &target);

// What a generating button may do: send, say why not, or do nothing.
struct Permission
{
    bool send = false;
    QString message; // empty: nothing shown
};
Permission mayGenerateTotal(const SubjectTrees &trees);
Permission mayGenerateNineSubjects(const SubjectTrees &trees);
Permission mayGenerateSubjects(const SubjectTrees &trees, bool byElectiveClass);

// The parts a split dialog's result names ("<a><b>").
QStringList partsOf(const QString &splitResult);

} // namespace moheng::scores
