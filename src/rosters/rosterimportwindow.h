#pragma once
// What the two roster import windows share: the grid of editable rows with
// its footer, the sheet picker, the opened workbook, focusing a failing
// cell, and the block sent after a pause once the server has answered the
// announce.

#include "session/appcontext.h"

#include <QDialog>
#include <QSet>
#include <QStringList>

#include <memory>

namespace moheng::workbook {
class XlsWorkbook;
}
class RosterModel;
class WindowConnection;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

class RosterImportWindow : public QDialog
{
    Q_OBJECT

public:
    RosterImportWindow(AppContext &context, const QStringList &captions, const QSet<int> &editable,
        const QString &footerPrefix, QWidget *parent);
    ~RosterImportWindow() override;

    QTableView *grid() const { return m_grid; }
    RosterModel *model() const { return m_model; }
    QLabel *footer() const { return m_footer; }
    QComboBox *sheetPicker() const { return m_picker; }
    QPushButton *button(const QString &caption) const;
    int selectBookIndex() const { return m_selectBookIndex; }
    int rowIndex() const { return m_rowIndex; }
    // The sheet picked by name, as choosing it in the picker does.
    void pickSheet(const QString &name);

protected:
    QPushButton *makeButton(const QString &caption);
    // Opens the workbook at path into book and fills the picker; false (and
    // the reason shown) when the file cannot be read.
    bool openBook(const QString &path);
    moheng::workbook::XlsWorkbook &book() { return *m_book; }
    virtual void sheetPicked(int index) = 0;
    void focusCell(int row, int column);
    void message(const QString &text);
    void warn(const QString &text);
    // Sends the block after pauseMs, built from the grid as it stands then.
    void sendBlockLater(int pauseMs, const QString &command, std::function<QByteArray()> body);

    // The words of an upload exchange: the announce answered (send the
    // block), the store succeeded or was refused with its reason.
    struct UploadExchange
    {
        QString announced;
        QString succeeded;
        QString refused;
        QString successMessage;
        QString refusalPrefix; // followed by the server's reason
        int pauseMs = 0; // between the announce's answer and the block
        QString blockCommand;
        std::function<QByteArray()> body;
    };
    // Reads one reply of the exchange; other replies are left alone.
    void uploadReply(const QString &text, const UploadExchange &exchange);
    // Asks where to save a sample roster and writes it there with write,
    // adding defaultSuffix to a name typed without one; a failed write is
    // said, never followed by the success message.
    void saveSample(const QString &suggestedName, const QString &filters, const QString &defaultSuffix,
        const std::function<bool(const QString &path, QString *error)> &write);

    AppContext &m_context;
    WindowConnection *m_connection;
    RosterModel *m_model;
    QTableView *m_grid;
    QLabel *m_footer;
    QComboBox *m_picker;
    QList<QPushButton *> m_buttons;
    std::unique_ptr<moheng::workbook::XlsWorkbook> m_book;
    int m_selectBookIndex = 0;
    int m_rowIndex = 0;
};
