#pragma once

#include "platform/core/base/Event.h"

#include <QObject>
#include <QString>

#include "kxlistframe_export.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kx {

class TForm;
class TkxComboBoxValue;
class TkxFindDialog;

using TFindEvent = Event<void(TkxFindDialog* dialog)>;

// The find dialog of a list: a text to look for ("查找内容") and a range ("查找范围", one column
// or all), a "查找" button that raises OnFind and leaves the window open, and "取消". Built in
// code, sized in dialog units of the application's main window's font. The window and its
// controls live as long as the dialog.
class KXLISTFRAME_EXPORT TkxFindDialog : public QObject {
    Q_OBJECT
public:
    explicit TkxFindDialog(QObject* owner = nullptr);
    ~TkxFindDialog() override;

    // Appends a range entry: caption shown, value kept.
    void AddRange(const QString& value, const QString& caption);

    // The find box's text without leading and trailing characters of code 32 or less.
    QString FindText() const;
    void setFindText(const QString& text);

    // The value of the selected range entry. Writing a value no entry has selects the first
    // entry and empties the find box.
    QString Range() const;
    void setRange(const QString& value);

    // Shows the window modally; returns when it closes.
    void Execute();

    // A line below the buttons that says what the last press found: a text such as "没有找到
    // “x”" (cut to the window's width, the whole in its tool tip), or nothing. Typing into the
    // find box clears it.
    void ShowMessage(const QString& text);
    QString Message() const { return message_; }

    TFindEvent OnFind;

    // The window and its controls.
    TForm* form() const { return FForm; }
    TkxComboBoxValue* rangeBox() const { return FRangeBox; }
    QLineEdit* findEdit() const { return FEdit; }
    QPushButton* findButton() const { return findButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QLabel* messageLabel() const { return messageLabel_; }

private:
    void FindButtonClick();

    TForm* FForm = nullptr;
    TkxComboBoxValue* FRangeBox = nullptr;
    QLineEdit* FEdit = nullptr;
    QPushButton* findButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QString message_;
};

} // namespace kx
