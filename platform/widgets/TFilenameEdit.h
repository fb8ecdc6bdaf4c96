#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "kxplatform_export.h"

class QLineEdit;
class QToolButton;

namespace kx {

// What the browse button asks: the dialog's title, its filter in Qt's form and the file
// name the edit holds.
struct KXPLATFORM_EXPORT OpenDialogRequest {
    QString title;
    QString qtFilter; // "excel文件 (*.xls);;dbf文件 (*.dbf)"
    QString fileName;
};

// A file-name edit: a line edit with a browse button beside it that opens a file dialog with
// the edit's filter (the component library's "desc|pattern|…" form). The chosen name replaces
// the edit's text; cancelling leaves it.
//
// Seam: an answerer installed with setBrowseAnswerer answers the dialog instead of showing it.
class KXPLATFORM_EXPORT TFilenameEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ fileName WRITE setFileName NOTIFY fileNameChanged)
    Q_PROPERTY(QString Filter READ filter WRITE setFilter)
public:
    using BrowseAnswerer = std::function<std::optional<QString>(const OpenDialogRequest&)>;

    explicit TFilenameEdit(QWidget* parent = nullptr);

    QString fileName() const;
    void setFileName(const QString& value);
    QString filter() const { return filter_; }
    void setFilter(const QString& value) { filter_ = value; }

    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* browseButton() const { return button_; }

    // The request the browse button would show now.
    OpenDialogRequest browseRequest() const;

    // Runs the browse dialog (or the answerer); true when a name was chosen.
    bool browse();

    static BrowseAnswerer setBrowseAnswerer(BrowseAnswerer answerer);

signals:
    void fileNameChanged(const QString& fileName);

private:
    QLineEdit* edit_;
    QToolButton* button_;
    QString filter_;
};

} // namespace kx
