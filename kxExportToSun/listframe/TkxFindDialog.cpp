/*
 * Builds a small modal search window in code and hands each search to whoever assigned OnFind.
 * Range entries have to be added before a range is set. Execute then blocks in the modal loop,
 * where each press of the find button raises OnFind with the dialog itself, so a handler can read
 * the text and range and answer through ShowMessage.
 */
#include "kxExportToSun/listframe/TkxFindDialog.h"

#include "kxExportToSun/listframe/DialogUnits.h"
#include "kxExportToSun/listframe/ListSplitting.h"
#include "packages/kxLib/TkxComboBoxValue.h"
#include "platform/components/ModalResult.h"
#include "platform/components/TApplication.h"
#include "platform/components/TForm.h"
#include "platform/widgets/ApplicationException.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace kx {

TkxFindDialog::TkxFindDialog(QObject* owner) : QObject(owner)
{
    // Created without an owner, so the destructor has to delete it; the controls are its children
    // and go with it.
    FForm = new TForm();
    FForm->setObjectName(QStringLiteral("kxFindDialogForm"));
    if (TApplication* app = TApplication::instance()) {
        if (TForm* main = app->mainForm())
            FForm->setFont(main->font());
    }
    // Taken after the font is set, since the dialog-unit sizes below are derived from that font.
    const DialogUnits du(FForm->font());

    // CustomizeWindowHint: without it the window system adds minimise and maximise again.
    FForm->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    FForm->setCaption(QStringLiteral("查找"));
    // The edit and the range box start at 48 and are 124 wide, ending at 172 and leaving the same
    // 8-unit margin as on the left.
    const int clientWidth = du.h(180);

    auto* textLabel = new QLabel(QStringLiteral("查找内容"), FForm);
    textLabel->move(du.h(8), du.v(12));
    textLabel->adjustSize();

    FEdit = new QLineEdit(FForm);
    FEdit->setObjectName(QStringLiteral("FEdit"));
    FEdit->setMaxLength(255);
    FEdit->setGeometry(du.h(48), du.v(12) - 4, du.h(124), FEdit->sizeHint().height());

    auto* rangeLabel = new QLabel(QStringLiteral("查找范围"), FForm);
    // Sits 4 pixels below the top of the range box, the same offset as between the first label and
    // its edit.
    rangeLabel->move(du.h(8), FEdit->y() + FEdit->height() + 16);
    rangeLabel->adjustSize();

    FRangeBox = new TkxComboBoxValue(FForm);
    FRangeBox->setObjectName(QStringLiteral("FRangeBox"));
    FRangeBox->setEditable(false);
    FRangeBox->setMaxVisibleItems(24);
    FRangeBox->setGeometry(du.h(48), FEdit->y() + FEdit->height() + 12, du.h(124),
                           FRangeBox->sizeHint().height());

    const int buttonTop = FRangeBox->y() + FRangeBox->height() + 15;
    findButton_ = new QPushButton(QStringLiteral("查找"), FForm);
    findButton_->setObjectName(QStringLiteral("btnFind"));
    findButton_->setGeometry(du.h(63), buttonTop, du.h(50), du.v(14));
    connect(findButton_, &QPushButton::clicked, this, [this] {
        // A failing step must not unwind through the modal loop: the application's default
        // handling shows it and the dialog stays open.
        try {
            FindButtonClick();
        } catch (const Exception& e) {
            handleApplicationException(e);
        }
    });
    FForm->setDefaultButton(findButton_);

    cancelButton_ = new QPushButton(QStringLiteral("取消"), FForm);
    cancelButton_->setObjectName(QStringLiteral("btnCancel"));
    cancelButton_->setGeometry(du.h(117), buttonTop, du.h(50), du.v(14));
    // Only this button gets a modal result; the find button has none, so a search leaves the
    // window open.
    setButtonModalResult(cancelButton_, mrCancel);
    FForm->setCancelButton(cancelButton_);

    // Tab order follows creation; labels take no focus.
    QWidget::setTabOrder(FEdit, FRangeBox);
    QWidget::setTabOrder(FRangeBox, findButton_);
    QWidget::setTabOrder(findButton_, cancelButton_);

    // What a press found, in a line of its own below the buttons, so that no box covers the
    // list while the dialog stays open.
    messageLabel_ = new QLabel(FForm);
    messageLabel_->setObjectName(QStringLiteral("lblMessage"));
    // The message may quote what the user typed, so a text such as <b> must appear literally and
    // not as formatting.
    messageLabel_->setTextFormat(Qt::PlainText);
    QPalette warning = messageLabel_->palette();
    warning.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x00));
    messageLabel_->setPalette(warning);
    messageLabel_->setGeometry(du.h(8), cancelButton_->y() + cancelButton_->height() + 8, clientWidth - du.h(16),
                               messageLabel_->fontMetrics().height());
    // textEdited fires for the user's typing only, so setFindText and the clearing in setRange
    // leave the message standing.
    connect(FEdit, &QLineEdit::textEdited, this, [this] { ShowMessage(QString()); });

    // The height follows from the stacked controls, so this has to come after the last one is
    // placed.
    FForm->setFixedSize(clientWidth, messageLabel_->y() + messageLabel_->height() + 8);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // With an available area of 1920 by 1040 at the origin and a window of 400 by 200, the
        // centre (959, 519) gives a top left of (759, 419).
        FForm->move(area.center() - QPoint(FForm->QWidget::width() / 2, FForm->QWidget::height() / 2));
    }
}

TkxFindDialog::~TkxFindDialog() { delete FForm; }

void TkxFindDialog::AddRange(const QString& value, const QString& caption)
{
    FRangeBox->AddItemValue(caption, value);
}

// Trimmed on reading only; the box keeps the blanks the user typed.
QString TkxFindDialog::FindText() const { return trimListBlanks(FEdit->text()); }

void TkxFindDialog::setFindText(const QString& text) { FEdit->setText(text); }

QString TkxFindDialog::Range() const { return FRangeBox->Value(); }

void TkxFindDialog::setRange(const QString& value)
{
    FRangeBox->setValue(value);
    // A negative index means no entry has the value. With no entries at all there is nothing to
    // fall back on, and the find text is kept.
    if (FRangeBox->ItemIndex() < 0 && FRangeBox->count() > 0) {
        FRangeBox->setItemIndex(0);
        FEdit->clear();
    }
}

void TkxFindDialog::Execute()
{
    FEdit->setFocus();
    FForm->showModal();
}

void TkxFindDialog::ShowMessage(const QString& text)
{
    message_ = text;
    // Cut in the middle, so the start and end of a long message stay readable; message_ keeps the
    // whole text.
    messageLabel_->setText(messageLabel_->fontMetrics().elidedText(text, Qt::ElideMiddle, messageLabel_->width()));
    messageLabel_->setToolTip(text);
}

void TkxFindDialog::FindButtonClick()
{
    // Without a handler a press does nothing.
    if (OnFind)
        OnFind(this);
}

} // namespace kx
