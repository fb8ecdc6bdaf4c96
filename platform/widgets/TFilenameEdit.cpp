/*
 * Joins a line edit and a browse button into one file-name field whose only store for the name is
 * the line edit's text. A click runs browse(), which builds a request from the filter and the
 * current name, gets a name from the installed answerer or else from Qt's file dialog, and writes
 * it back through setFileName(). The line edit's textChanged then reports typed and chosen names
 * alike as fileNameChanged.
 */
#include "platform/widgets/TFilenameEdit.h"

#include "platform/widgets/FileDialogFilter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace kx {

namespace {
// One answerer serves all the edits. As a function-local static it is built on first use, whatever
// the order of static initialisation.
TFilenameEdit::BrowseAnswerer& answererSlot()
{
    static TFilenameEdit::BrowseAnswerer a;
    return a;
}
} // namespace

TFilenameEdit::TFilenameEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit_, 1);
    layout->addWidget(button_);
    edit_->setObjectName(QStringLiteral("edit"));
    button_->setObjectName(QStringLiteral("browse"));
    button_->setText(QStringLiteral("…"));
    // Reachable by Tab, so that the keyboard alone can browse (Space presses it).
    button_->setFocusPolicy(Qt::TabFocus);
    button_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusProxy(edit_);
    connect(button_, &QToolButton::clicked, this, [this] { browse(); });
    connect(edit_, &QLineEdit::textChanged, this, &TFilenameEdit::fileNameChanged);
}

QString TFilenameEdit::fileName() const { return edit_->text(); }

void TFilenameEdit::setFileName(const QString& value)
{
    // Setting an equal text would still reset the cursor, selection and undo history.
    if (value == edit_->text())
        return;
    edit_->setText(value);
}

OpenDialogRequest TFilenameEdit::browseRequest() const
{
    return {QString(), FileDialogFilter(filter_).toQtFilter(), fileName()};
}

bool TFilenameEdit::browse()
{
    const OpenDialogRequest request = browseRequest();
    std::optional<QString> chosen;
    if (const BrowseAnswerer& a = answererSlot()) {
        chosen = a(request);
    } else {
        const QFileInfo current(request.fileName);
        // Opens in the folder of the current name; with no name, the choice of folder is left to
        // the dialog.
        const QString dir = request.fileName.isEmpty() ? QString() : current.absolutePath();
        const QString name = QFileDialog::getOpenFileName(this, request.title, dir, request.qtFilter);
        if (!name.isEmpty())
            chosen = QDir::toNativeSeparators(name);
    }
    // An empty name from an answerer counts as cancelling, just like std::nullopt, and leaves the
    // text alone.
    if (!chosen || chosen->isEmpty())
        return false;
    setFileName(*chosen);
    return true;
}

TFilenameEdit::BrowseAnswerer TFilenameEdit::setBrowseAnswerer(BrowseAnswerer answerer)
{
    BrowseAnswerer previous = std::move(answererSlot());
    answererSlot() = std::move(answerer);
    return previous;
}

} // namespace kx
