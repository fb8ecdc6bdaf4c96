/*
 * Drives two combo boxes through their public calls and through simulated mouse and key input,
 * then compares lists, selection, checks and painting with expected values. The value combo keeps
 * a text list and a value list in step by index. The check combo builds its entries from two
 * separate string lists, codes and texts, and reports what is checked as comma-separated strings.
 * Its popup tests need a shown and exposed window before they ask where an entry lies.
 */
#include "packages/kxLib/TkxCheckComboBox.h"
#include "packages/kxLib/TkxComboBoxValue.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QtTest>

using namespace kx;

namespace {
// Replaces codes and texts together. Both lists are held in an update bracket, so the entries are
// not rebuilt while one list is new and the other still old. Calling it again on a filled box is a
// refill.
void fill(TkxCheckComboBox& box, const QStringList& codes, const QStringList& texts)
{
    box.ValueList()->beginUpdate();
    box.TextList()->beginUpdate();
    box.ValueList()->assign(codes);
    box.TextList()->assign(texts);
    box.TextList()->endUpdate();
    box.ValueList()->endUpdate();
}

// Reads the texts back through the combo's own item calls, so it sees what the popup would list
// and not what was put into TextList.
QStringList shownTexts(const TkxCheckComboBox& box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << box.itemText(i);
    return texts;
}
} // namespace

// Each private slot is run by QtTest as a test of its own and builds its own box, so no state
// passes from one test to the next.
class TestKxCombos : public QObject {
    Q_OBJECT
private slots:
    // --- TkxComboBoxValue ---

    void valueComboIsAPickOnlyList()
    {
        TkxComboBoxValue box;
        QVERIFY(!box.isEditable());
        // With no selection the index is -1 and the value is an empty string, so callers cannot
        // tell "none" from an entry whose value is empty by Value() alone.
        QCOMPARE(box.ItemIndex(), -1);
        QCOMPARE(box.Value(), QString());
    }

    void valueComboKeepsTextsAndValuesParallel()
    {
        TkxComboBoxValue box;
        QCOMPARE(box.AddItemValue(QStringLiteral("科目"), QStringLiteral("0")), 0);
        QCOMPARE(box.AddItemValue(QStringLiteral("金额"), QStringLiteral("3")), 1);
        QCOMPARE(box.ItemIndex(), -1); // adding selects nothing
        // Inserting at 0 must shift both lists alike; if one of them lagged, the text at an index
        // would be paired with a neighbour's value.
        box.insertItemValue(0, QStringLiteral("<全部>"), QStringLiteral("All"));
        QCOMPARE(box.Items(), (QStringList {QStringLiteral("<全部>"), QStringLiteral("科目"), QStringLiteral("金额")}));
        QCOMPARE(box.Values(), (QStringList {QStringLiteral("All"), QStringLiteral("0"), QStringLiteral("3")}));

        box.setItemIndex(2);
        QCOMPARE(box.Value(), QStringLiteral("3"));
        QCOMPARE(box.currentText(), QStringLiteral("金额"));

        // An entry put at the top keeps the selected entry selected.
        box.insertItemValue(0, QStringLiteral("首"), QStringLiteral("first"));
        // The selection was at 2, and one entry came in above it, so the same entry is now at 3.
        QCOMPARE(box.ItemIndex(), 3);
        QCOMPARE(box.Value(), QStringLiteral("3"));

        // Removing the top entry moves the selection back up by one, and the value must stay "3"
        // because the selected entry is still there.
        box.removeItemValue(0);
        QCOMPARE(box.Values().first(), QStringLiteral("All"));
        QCOMPARE(box.Value(), QStringLiteral("3"));
    }

    void valueComboSelectsByValue()
    {
        TkxComboBoxValue box;
        box.AddItemValue(QStringLiteral("<全部>"), QStringLiteral("All"));
        box.AddItemValue(QStringLiteral("科目"), QStringLiteral("0"));
        box.AddItemValue(QStringLiteral("名称"), QStringLiteral("1"));

        box.setValue(QStringLiteral("1"));
        QCOMPARE(box.ItemIndex(), 2);
        QCOMPARE(box.currentText(), QStringLiteral("名称"));
        box.setValue(QStringLiteral("All"));
        QCOMPARE(box.ItemIndex(), 0);

        // "All" is selected just before, so a failed lookup has to clear the selection and not
        // merely leave it alone.
        box.setValue(QStringLiteral("all")); // exact match only
        QCOMPARE(box.ItemIndex(), -1);
        QCOMPARE(box.Value(), QString());
        box.setValue(QStringLiteral("7"));
        QCOMPARE(box.ItemIndex(), -1);

        // A valid entry is selected first, since the index is already -1 here and the out-of-range
        // call would otherwise prove nothing.
        box.setItemIndex(1);
        box.setItemIndex(9);
        QCOMPARE(box.ItemIndex(), -1);
    }

    // --- TkxCheckComboBox ---

    void checkComboBuildsOneCheckableEntryPerCode()
    {
        TkxCheckComboBox box;
        // The ampersand in the last text has to come back as it went in, not be taken for a
        // shortcut mark.
        fill(box, {"001", "002", "010"}, {"001_成长", "002_稳健", "010_A&B"});
        QCOMPARE(box.entryCount(), 3);
        QCOMPARE(shownTexts(box), (QStringList {"001_成长", "002_稳健", "010_A&B"}));
        for (int i = 0; i < 3; ++i) {
            const QModelIndex index = box.model()->index(i, 0);
            QVERIFY(box.model()->flags(index).testFlag(Qt::ItemIsUserCheckable));
            QCOMPARE(box.model()->data(index, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        }
        QCOMPARE(box.CheckedValues(), QString());
        QCOMPARE(box.CheckedTexts(), QString());
    }

    void checkComboRebuildsOncePerUpdateBracket()
    {
        TkxCheckComboBox box;
        // A model reset stands for one rebuild of the entries, which makes the number of rebuilds
        // countable from outside.
        QSignalSpy resets(box.model(), &QAbstractItemModel::modelReset);
        box.ValueList()->beginUpdate();
        box.TextList()->beginUpdate();
        for (int i = 0; i < 50; ++i) {
            box.ValueList()->add(QString::number(i));
            box.TextList()->add(QStringLiteral("项") + QString::number(i));
        }
        // The 100 additions are still inside both brackets, so no rebuild may have happened yet.
        QCOMPARE(resets.count(), 0);
        box.TextList()->endUpdate();
        box.ValueList()->endUpdate();
        // One rebuild per list whose bracket ended, never one per entry.
        QCOMPARE(resets.count(), 2);
        QCOMPARE(box.entryCount(), 50);
        QCOMPARE(box.itemText(49), QStringLiteral("项49"));

        // Filling outside a bracket rebuilds on every change and still ends right.
        box.ValueList()->add("50");
        box.TextList()->add("d");
        // Two from the brackets plus one for each of the two additions. Between those additions
        // the new entry has a code but no text yet.
        QCOMPARE(resets.count(), 4);
        QCOMPARE(shownTexts(box).last(), QStringLiteral("d"));
    }

    void checkComboShowsTheCodeWhenTextIsMissing()
    {
        TkxCheckComboBox box;
        // There is one text for two codes. The number of codes decides how many entries exist, and
        // entry 1 falls back to its code "2".
        fill(box, {"1", "2"}, {"甲"});
        QCOMPARE(shownTexts(box), (QStringList {"甲", "2"}));
    }

    void assigningCheckedValuesChecksExactlyTheNamedEntries()
    {
        TkxCheckComboBox box;
        fill(box, {"001", "002", "010", "011"}, {"A", "B", "C", "D"});
        QSignalSpy changed(&box, &TkxCheckComboBox::checkedValuesChanged);

        box.setCheckedValues(QStringLiteral("010,001"));
        QCOMPARE(box.CheckedValues(), QStringLiteral("001,010")); // list order
        QCOMPARE(box.CheckedTexts(), QStringLiteral("A,C"));
        QCOMPARE(changed.count(), 1);

        // Codes are compared as whole text, so "01" matches neither "001" nor "011". The
        // assignment also replaces the earlier checks, which is why entry 0 becomes unchecked.
        box.setCheckedValues(QStringLiteral("002, 999 ,01")); // unknown codes are ignored
        QCOMPARE(box.CheckedValues(), QStringLiteral("002"));
        QVERIFY(!box.isChecked(0));
        QVERIFY(box.isChecked(1));

        box.setCheckedValues(QStringLiteral("002")); // unchanged: no notification
        // The two real changes above have been counted, and setting the same value again adds no
        // third.
        QCOMPARE(changed.count(), 2);

        box.setCheckedValues(QString());
        QCOMPARE(box.CheckedValues(), QString());
        QCOMPARE(box.CheckedTexts(), QString());
    }

    void refillKeepsChecksOfCodesThatRemain()
    {
        TkxCheckComboBox box;
        fill(box, {"1", "2", "3"}, {"a", "b", "c"});
        box.setCheckedValues(QStringLiteral("1,3"));
        // Code "3" moves from index 2 to index 0 and stays checked, so checks follow the code and
        // not the position. The check of "1" goes away with its entry.
        fill(box, {"3", "4"}, {"c", "d"});
        QCOMPARE(box.CheckedValues(), QStringLiteral("3"));
        QCOMPARE(box.CheckedTexts(), QStringLiteral("c"));
    }

    void clickInPopupTogglesAndKeepsItOpen()
    {
        TkxCheckComboBox box;
        fill(box, {"001", "002", "003"}, {"001_A", "002_B", "003_C"});
        box.resize(200, 24);
        box.show();
        // The popup is placed and laid out relative to a real window, so the box must be on screen
        // before showPopup().
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.showPopup();
        QAbstractItemView* view = box.view();
        QTRY_VERIFY(view->isVisible());

        const QRect second = view->visualRect(box.model()->index(1, 0));
        // An ordinary combo box would choose the entry and close on this click; here it must flip
        // the check and leave the popup visible.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
        QVERIFY(view->isVisible());
        QCOMPARE(box.CheckedValues(), QStringLiteral("002"));

        const QRect third = view->visualRect(box.model()->index(2, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(box.CheckedValues(), QStringLiteral("002,003"));
        QCOMPARE(box.CheckedTexts(), QStringLiteral("002_B,003_C"));

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(box.CheckedValues(), QStringLiteral("003"));
        QVERIFY(view->isVisible());

        // Making entry 0 current must not check it by itself. Space then toggles it, and the
        // result is in list order, "001,003", although 003 was checked first.
        view->setCurrentIndex(box.model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(box.CheckedValues(), QStringLiteral("001,003"));
        QVERIFY(view->isVisible());

        box.hidePopup();
        // Hiding may take some turns of the event loop, so the test waits for it. Closing must not
        // alter the checks, and the tooltip lists the checked texts.
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(box.CheckedValues(), QStringLiteral("001,003"));
        QCOMPARE(box.toolTip(), QStringLiteral("001_A,003_C"));
    }

    void releaseOfTheOpeningClickTogglesNothing()
    {
        TkxCheckComboBox box;
        fill(box, {"001", "002", "003"}, {"001_A", "002_B", "003_C"});
        box.setCheckedValues(QStringLiteral("002"));
        box.resize(200, 24);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QAbstractItemView* view = box.view();
        // The second round shows that the popup ignores the opening release again after it was
        // closed once. Both rounds start and end with "002" checked.
        for (int round = 0; round < 2; ++round) {
            // The press on the box opens the popup over it; the button comes up over an entry.
            QTest::mousePress(&box, Qt::LeftButton, {}, box.rect().center());
            QTRY_VERIFY(view->isVisible());
            const QRect first = view->visualRect(box.model()->index(0, 0));
            // The view gets a release with no press of its own before it. Treating that as a click
            // would check entry 0 merely by opening the box.
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, first.center());
            QCOMPARE(box.CheckedValues(), QStringLiteral("002"));
            QVERIFY(view->isVisible());
            // A click of its own inside the popup still toggles.
            const QRect second = view->visualRect(box.model()->index(1, 0));
            // Two full clicks on the same entry uncheck and recheck it, which also restores the
            // state the next round expects.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
            QCOMPARE(box.CheckedValues(), QString());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
            QCOMPARE(box.CheckedValues(), QStringLiteral("002"));
            box.hidePopup();
            QTRY_VERIFY(!view->isVisible());
        }
    }

    void closedBoxPaintsTheCheckedTexts()
    {
        TkxCheckComboBox box;
        fill(box, {"1", "2"}, {"成长基金", "稳健基金"});
        box.resize(300, 28);
        box.setCheckedValues(QStringLiteral("1,2"));
        // The same box is painted with and without checks, so a difference between the images can
        // come only from the checked state.
        const QImage checked = box.grab().toImage();
        box.setCheckedValues(QString());
        const QImage none = box.grab().toImage();
        QVERIFY(checked != none);
        // The combo's own current item is not what is shown.
        QCOMPARE(box.currentIndex(), -1);
    }

    void fontFamilyIsTaken()
    {
        TkxCheckComboBox box;
        box.setFontFamily(QStringLiteral("宋体"), 9);
        // QFont returns the family that was asked for even if it is not installed, so this holds
        // on a machine without that font. The popup's view must get the font too.
        QCOMPARE(box.font().family(), QStringLiteral("宋体"));
        QCOMPARE(box.font().pointSize(), 9);
        QCOMPARE(box.view()->font().family(), QStringLiteral("宋体"));
    }
};

QTEST_MAIN(TestKxCombos)
#include "tst_kxCombos.moc"
