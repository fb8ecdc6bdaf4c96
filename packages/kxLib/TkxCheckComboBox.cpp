/*
 * Keeps the check state in the items of model_ and derives the rest from it. A change in either
 * string list rebuilds the items; a click, the space bar or setChecked alters one item, and the
 * model's itemChanged signal then refreshes display_ and emits checkedValuesChanged. rebuilding_
 * silences that handler during bulk work, which refreshes the display itself at the end. display_
 * is what the closed box paints, the tool tip shows and CheckedTexts returns, so each change of
 * checks has to reach updateDisplay.
 */
#include "packages/kxLib/TkxCheckComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QStandardItemModel>
#include <QStylePainter>

namespace kx {

namespace {
// Holds an entry's code on its item, beside the text shown, so checks can be matched by code.
constexpr int CodeRole = Qt::UserRole + 1;
}

TkxCheckComboBox::TkxCheckComboBox(QWidget* owner)
    : QComboBox(owner), values_(new TStringList(this)), texts_(new TStringList(this)),
      model_(new QStandardItemModel(this))
{
    setEditable(false);
    setModel(model_);
    // Checking an entry must not close the popup: clicks and the space bar on the list are
    // taken here before the popup's own handling would choose the entry and close.
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
    connect(values_, &TStringList::changed, this, &TkxCheckComboBox::rebuildEntries);
    connect(texts_, &TStringList::changed, this, &TkxCheckComboBox::rebuildEntries);
    connect(model_, &QStandardItemModel::itemChanged, this, [this](QStandardItem*) {
        if (rebuilding_)
            return;
        updateDisplay();
        emit checkedValuesChanged();
    });
}

TkxCheckComboBox::~TkxCheckComboBox() = default;

// The old codes are read from the model because values_ already holds the new list by now, and
// they must be gathered before clear() drops the items. With B checked, going from A, B to B, C
// leaves B checked in row 0 and C unchecked.
void TkxCheckComboBox::rebuildEntries()
{
    QSet<QString> checked;
    for (int i = 0; i < model_->rowCount(); ++i) {
        const QStandardItem* item = model_->item(i);
        if (item->checkState() == Qt::Checked)
            checked.insert(item->data(CodeRole).toString());
    }
    rebuilding_ = true;
    model_->clear();
    const int n = values_->count();
    for (int i = 0; i < n; ++i) {
        const QString& code = values_->at(i);
        // The value list sets the number of entries, so surplus texts are ignored.
        auto* item = new QStandardItem(i < texts_->count() ? texts_->at(i) : code);
        item->setData(code, CodeRole);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(checked.contains(code) ? Qt::Checked : Qt::Unchecked);
        model_->appendRow(item);
    }
    rebuilding_ = false;
    // Qt selects the first row put into an empty box; here the checks carry the choice and no
    // entry is current.
    setCurrentIndex(-1);
    updateDisplay();
}

int TkxCheckComboBox::entryCount() const { return model_->rowCount(); }

bool TkxCheckComboBox::isChecked(int index) const
{
    const QStandardItem* item = model_->item(index);
    return item && item->checkState() == Qt::Checked;
}

// Setting the state an item already has raises no itemChanged, so a call that changes nothing
// emits no signal. An index without an item is ignored.
void TkxCheckComboBox::setChecked(int index, bool checked)
{
    if (QStandardItem* item = model_->item(index))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QString TkxCheckComboBox::CheckedValues() const
{
    QStringList codes;
    for (int i = 0; i < model_->rowCount(); ++i) {
        if (isChecked(i))
            codes << model_->item(i)->data(CodeRole).toString();
    }
    return codes.join(Separator());
}

// With codes 1, 2, 3 and the text "1, 3", the first and third entries end up checked and the
// second unchecked; an empty text unchecks them all.
void TkxCheckComboBox::setCheckedValues(const QString& codes)
{
    QSet<QString> wanted;
    for (const QString& code : codes.split(Separator(), Qt::SkipEmptyParts))
        wanted.insert(code.trimmed());
    bool changed = false;
    // Without the flag each altered item would emit checkedValuesChanged with the checks half
    // applied; this way listeners hear once, after the last item, and not at all when nothing
    // differed.
    rebuilding_ = true;
    for (int i = 0; i < model_->rowCount(); ++i) {
        QStandardItem* item = model_->item(i);
        const Qt::CheckState state =
            wanted.contains(item->data(CodeRole).toString()) ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != state) {
            item->setCheckState(state);
            changed = true;
        }
    }
    rebuilding_ = false;
    if (changed) {
        updateDisplay();
        emit checkedValuesChanged();
    }
}

QString TkxCheckComboBox::CheckedTexts() const { return display_; }

void TkxCheckComboBox::setFontFamily(const QString& family, int pointSize)
{
    QFont f = font();
    f.setFamily(family);
    // A size of 0 or less keeps the current one, since QFont accepts only positive point sizes.
    if (pointSize > 0)
        f.setPointSize(pointSize);
    setFont(f);
    view()->setFont(f);
}

void TkxCheckComboBox::updateDisplay()
{
    QStringList texts;
    for (int i = 0; i < model_->rowCount(); ++i) {
        if (isChecked(i))
            texts << model_->item(i)->text();
    }
    display_ = texts.join(u',');
    setToolTip(display_);
    update();
}

// The stock painting would show the current entry's text, and none is current, so the joined texts
// are put into the style option instead.
void TkxCheckComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = display_;
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void TkxCheckComboBox::showPopup()
{
    pressedInPopup_ = false;
    QComboBox::showPopup();
}

bool TkxCheckComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                pressedInPopup_ = true;
            return QComboBox::eventFilter(watched, event);
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = view()->indexAt(mouse->position().toPoint());
            // The flag is copied before it is cleared. In a double click the first release toggles
            // and clears it, and the second press arrives as MouseButtonDblClick, which does not
            // set it, so the entry toggles once.
            const bool clickInPopup = pressedInPopup_;
            if (mouse->button() == Qt::LeftButton)
                pressedInPopup_ = false;
            if (mouse->button() == Qt::LeftButton && clickInPopup && index.isValid())
                setChecked(index.row(), !isChecked(index.row()));
            // Consumed for any button and even beside an entry, since a release passed on could
            // choose the entry and close the popup.
            return true;
        }
        // The item view would toggle the check itself on a double click.
        if (event->type() == QEvent::MouseButtonDblClick)
            return true;
    } else if (watched == view() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            const QModelIndex index = view()->currentIndex();
            if (index.isValid())
                setChecked(index.row(), !isChecked(index.row()));
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace kx
