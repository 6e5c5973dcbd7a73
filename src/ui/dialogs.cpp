/*
 * Implements Dialogs on Qt's standard dialogs. Messages and questions are QMessageBox instances
 * widened by fitCaption so the caption fits the title bar. The file, directory, colour and link
 * calls forward to Qt's static helpers. ask builds its box with questionBox and deletes it after
 * exec, and question is ask with Yes/No and Yes preselected.
 */
#include "ui/dialogs.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <memory>

namespace {

// A message box sizes itself to its text: a short text gives a box too
// narrow for its caption, which the title bar then cuts ("网…"). A spacer
// across the bottom keeps it as wide as the caption needs.
void fitCaption(QMessageBox &box, const QString &caption)
{
    // Without a grid layout nothing is added, and the box keeps its own width.
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    // The spacer is the caption's text width plus 140 pixels. It sits in a new bottom row spanning
    // all columns, with a fixed height of 0.
    const int width = box.fontMetrics().horizontalAdvance(caption) + 140;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
        grid->columnCount());
}

} // namespace

void QtDialogs::message(QWidget *parent, const QString &text, const QString &caption, Icon icon)
{
    // Information is the starting value, so Icon::Information needs no assignment.
    QMessageBox::Icon shown = QMessageBox::Information;
    switch (icon) {
    case Icon::Information:
        break;
    case Icon::Warning:
        shown = QMessageBox::Warning;
        break;
    case Icon::Critical:
        shown = QMessageBox::Critical;
        break;
    }
    QMessageBox box(shown, caption, text, QMessageBox::Ok, parent);
    fitCaption(box, caption);
    box.exec();
}

bool QtDialogs::question(QWidget *parent, const QString &text, const QString &caption)
{
    return ask(parent, text, caption, Answers::YesNo, Preselect::Accept);
}

QMessageBox *QtDialogs::questionBox(
    QWidget *parent, const QString &text, const QString &caption, Answers answers, Preselect preselect)
{
    const bool yesNo = answers == Answers::YesNo;
    // YesNo gives Yes and No; anything else gives Ok and Cancel. Escape always picks the rejecting
    // button, and preselect picks the button that Enter presses.
    const QMessageBox::StandardButton accept = yesNo ? QMessageBox::Yes : QMessageBox::Ok;
    const QMessageBox::StandardButton reject = yesNo ? QMessageBox::No : QMessageBox::Cancel;
    auto *box = new QMessageBox(QMessageBox::Question, caption, text, accept | reject, parent);
    box->setDefaultButton(preselect == Preselect::Accept ? accept : reject);
    box->setEscapeButton(reject);
    fitCaption(*box, caption);
    return box;
}

bool QtDialogs::ask(
    QWidget *parent, const QString &text, const QString &caption, Answers answers, Preselect preselect)
{
    // The box is deleted when ask returns. Closing it with Escape or the title bar yields the
    // rejecting button, so ask returns false.
    std::unique_ptr<QMessageBox> box(questionBox(parent, text, caption, answers, preselect));
    const int answer = box->exec();
    return answer == QMessageBox::Yes || answer == QMessageBox::Ok;
}

QString QtDialogs::openFileName(
    QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
{
    // Returns an empty string when the user cancels; callers test isEmpty.
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString QtDialogs::saveFileName(
    QWidget *parent, const QString &caption, const QString &suggestedPath, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, suggestedPath, filter);
}

QString QtDialogs::existingDirectory(QWidget *parent, const QString &caption, const QString &directory)
{
    return QFileDialog::getExistingDirectory(parent, caption, directory);
}

bool QtDialogs::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QColor QtDialogs::colour(QWidget *parent, const QColor &initial)
{
    // QColorDialog returns an invalid colour when the user cancels.
    return QColorDialog::getColor(initial, parent);
}
