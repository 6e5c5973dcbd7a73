#pragma once
// How answer sheets and template pages reach the server: the scanning
// station is outside this system, so its output is imported.
//
//   moheng-server import-sheets --db PATH --project P --subject S FOLDER
//     FOLDER holds the scanned pages, named by exam number and side:
//     <exam number>_front.tif and <exam number>_back.tif (".tiff" too), and
//     optionally sheets.csv (UTF-8, comma-separated, a header line, then one
//     row per sheet): exam_number,choices,optional_mark,state. choices is
//     the recognised choices as the scanner wrote them, optional_mark the
//     optional-question mark ("A"), state uploaded (the default), absent or
//     exceptional. An absent sheet has no pages.
//   moheng-server import-template --db PATH --project P --subject S
//                                 --side front|back --page PAGE.tif [--blocks BLOCKS.csv]
//     PAGE is the blank page of that side; BLOCKS.csv (header line, then one
//     row per objective block): kind,left,top,width,height,first_question,
//     questions,options with kind danxuan or duoxuan. Question groups drawn
//     on an earlier page of that side are kept; blocks are replaced.
//
// Pages must be 1-bit TIFFs of one size: the template's of that side when
// there is one, otherwise the first page's of that side in the import. A
// page that is not a TIFF, is truncated or has another size refuses the
// whole import, naming the file; nothing is stored (one transaction).
// Sheets are cut at the groups already placed as they are stored.

#include "image/vectorobject.h"
#include "server/storage/storage.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

namespace moheng::server {

struct SheetInput
{
    QString examNumber;
    QByteArray front; // TIFF bytes; empty for an absent sheet
    QByteArray back;
    QString frontSource, backSource; // named in refusals
    QString choices;
    QString optionalMark;
    SheetState state = SheetState::Uploaded;
};

struct BlockInput
{
    bool multiple = false;
    QRect rect;
    int firstQuestion = 1;
    int questions = 1;
    int options = 4;
    QString answerKey; // "<n;answer;score>..." or empty
};

// The project must exist with that subject and every exam number must be an
// examinee of its grade. *message says what was done or why nothing was.
bool importSheets(Storage &storage, const QString &project, const QString &subject,
    const QList<SheetInput> &sheets, QString *message);
bool importSheetFolder(Storage &storage, const QString &project, const QString &subject,
    const QString &folder, QString *message);

// A block record of a template page (the layout the objective-answer
// dialogs read): sequence, counts, layout value 1, first question, key.
QByteArray blockRecord(const BlockInput &block, int sequence);

// What follows an import: the subject's objective scores follow the keys
// and sheets just stored (see objectiverescore.h); a benchmark that times the
// re-score itself keeps them.
enum class AfterImport { Rescore, KeepScores };

// Stores pageTiff (from pageSource) as the template of that side, with the
// blocks and the groups already drawn on it (or extra groups, for the demo,
// as they are). Goes through the same derivation and refusals as a save
// from the question-group window, and re-scores the subject.
bool importTemplate(Storage &storage, const QString &project, const QString &subject, PageSide side,
    const QByteArray &pageTiff, const QString &pageSource, const QList<BlockInput> &blocks, QString *message,
    const QList<VectorObject> &extraObjects = {}, AfterImport after = AfterImport::Rescore);
bool importTemplateFiles(Storage &storage, const QString &project, const QString &subject, PageSide side,
    const QString &pagePath, const QString &blocksPath, QString *message);

} // namespace moheng::server
