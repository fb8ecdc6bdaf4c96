#pragma once

#include "platform/core/values/TStringList.h"

#include <QComboBox>
#include <QString>
#include <QStringList>

#include "kxLib_export.h"

class QStandardItemModel;

namespace kx {

// A drop-down list with a check box per entry. ValueList (codes) and TextList (display texts)
// are filled in parallel from outside; the entries are rebuilt whenever either list reports a
// change (once per update bracket), keeping the checks of codes that remain. Entry i shows
// text i (code i when the text list is shorter). The popup stays open while entries are
// checked; the closed box shows the checked texts joined by ",". A click on an entry toggles
// it; the release of the click that opened the popup does not.
class KXLIB_EXPORT TkxCheckComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TkxCheckComboBox(QWidget* owner = nullptr);
    ~TkxCheckComboBox() override;

    TStringList* ValueList() const { return values_; }
    TStringList* TextList() const { return texts_; }

    // The codes of the checked entries in list order, joined by Separator().
    QString CheckedValues() const;
    // Checks exactly the entries whose codes the text names (split by Separator(), pieces
    // trimmed); codes it does not know are ignored.
    void setCheckedValues(const QString& codes);
    static QChar Separator() { return u','; }

    // The checked texts joined by ",", as the closed box shows them; empty when none.
    QString CheckedTexts() const;

    int entryCount() const;
    bool isChecked(int index) const;
    void setChecked(int index, bool checked);

    // Only the family is used (e.g. "宋体" at 9 points); character sets have no meaning here.
    void setFontFamily(const QString& family, int pointSize);

    void showPopup() override;

signals:
    // After the checks changed, by the user or by setCheckedValues.
    void checkedValuesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildEntries();
    void updateDisplay();

    TStringList* values_;
    TStringList* texts_;
    QStandardItemModel* model_;
    QString display_;
    bool rebuilding_ = false;
    // Whether the pointer was pressed inside the open popup: the release of the click that
    // opened it lands on an entry too, and must not toggle it.
    bool pressedInPopup_ = false;
};

} // namespace kx
