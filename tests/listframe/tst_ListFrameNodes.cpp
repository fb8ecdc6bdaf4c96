/*
 * Checks how TBaseListFrame identifies records by key and finds them again after a reload.
 * LookField text is normalised into a key list, GetNodeID reads those keys from the current
 * record, and RefreshData or RefreshList calls the OnRefresh handler and then relocates the record
 * and prunes the selection. Tests on ListFixture change its row store, refresh, and compare record
 * number and ID; the dataset sees a store change only once the handler has run. Rows are numbered
 * so that record n has ID 10·n, which keeps a record number from passing for a key.
 */
#include "ListFrameTestData.h"

#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "packages/kxLib/TVariantList.h"
#include "platform/core/base/Exception.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/widgets/Screen.h"

#include <QtTest>

using namespace kx;

namespace {

// A list reloaded from a store of rows: the owner's OnRefresh puts a fresh recordset of the
// store's rows into the dataset, as a reload from the back office would.
struct ListFixture {
    // Binds the dataset directly, without a refresh, so LookField is still empty and
    // keysFromRecordset() still off when a test starts. The handler captures this, so the fixture
    // must stay at its address.
    ListFixture(int rows = 10, int scale = 6, bool hideId = false)
        : store(numberedRows(rows)), scale(scale), hideId(hideId)
    {
        dataSet.setRecordset(makeRecordset(store, scale, hideId));
        frame.dsData->setDataSet(&dataSet);
        frame.setOnRefresh(TRefreshEvent::fromFunction([this](TDataSet*& ds) {
            ++refreshes;
            // Cursor and control state are noted here because the refresh restores both before it
            // returns; a test could not see them afterwards.
            cursorInHandler = Screen::cursor();
            controlsDisabledInHandler = dataSet.controlsDisabled();
            // On a mismatch QCOMPARE returns from this lambda only: the failure is recorded, the
            // reload below is skipped and the calling test runs on.
            QCOMPARE(ds, frame.dsData->dataSet());
            // this-> is needed: the bare names would mean the constructor's parameters, which the
            // lambda does not capture.
            dataSet.setRecordset(makeRecordset(store, this->scale, this->hideId));
            ds = &dataSet;
        }));
    }
    int currentId() { return static_cast<int>(dataSet.fieldByName(u"ID")->value().toInt()); }
    // The id must be in the store, because erasing end() is undefined. The dataset keeps showing
    // the row until the next refresh.
    void eraseId(int id)
    {
        store.erase(std::find_if(store.begin(), store.end(), [id](const TestRow& r) { return r.id == id; }));
    }

    std::vector<TestRow> store;
    int scale;
    bool hideId;
    TADODataSet dataSet;
    // Declared after dataSet, so it is destroyed first, while the dataset it is bound to still
    // exists.
    TBaseListFrame frame;
    int refreshes = 0;
    Qt::CursorShape cursorInHandler = Qt::ArrowCursor;
    bool controlsDisabledInHandler = false;
};

// Not an ADO dataset: two records with ID 1 and 2.
class PlainDataSet : public TDataSet {
    Q_OBJECT
public:
    using TDataSet::TDataSet;
    int recordCount() const override { return active() ? 2 : 0; }
    int recNo() const override { return active() ? rec_ : -1; }
    // Clamps instead of failing: 0 goes to record 1 and 5 to record 2. Listeners are notified even
    // if the number stays the same.
    void setRecNo(int v) override
    {
        rec_ = std::clamp(v, 1, 2);
        notifyDataChanged();
    }

protected:
    // Publishes one field that is both BCD and hidden. A hidden key on an ADO dataset makes
    // KeysNeedRecordset() true, so a false answer here can only come from the kind of dataset.
    // Opening again starts at record 1.
    void doOpen() override
    {
        TFieldDef id;
        id.name = QStringLiteral("ID");
        id.dataType = TFieldType::ftBCD;
        id.hiddenCol = true;
        setFieldDefs({id});
        rec_ = 1;
    }
    void doClose() override {}
    // The value is the record number itself, whichever field is asked for.
    Variant valueAt(int recNo, int) const override { return Variant(static_cast<std::int32_t>(recNo)); }
    // A bookmark is simply the record number, so recNoOf() only has to cast it back.
    TBookmark bookmarkOf(int recNo) const override { return recNo; }
    int recNoOf(TBookmark b) const override { return static_cast<int>(b); }

private:
    int rec_ = 1;
};

} // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot it is named after. Tests build their own frames and datasets, so none relies on what
// another left behind.
class TestListFrameNodes : public QObject {
    Q_OBJECT
private slots:
    void lookFieldNormalisation_data();
    void lookFieldNormalisation();
    void lookFieldBlankKeepsKeyList();
    void lookFieldOtherCaseProcessedAgain();
    void lookFieldLeavesGridAlone();
    void nodeIdOfOneKeyField();
    void nodeIdOfTwoKeyFields();
    void nodeIdNullCases();
    void nodeIdOfQuotedSingleName();
    void unknownKeyFieldRaises();
    void recordNodeIdOfClone();
    void keysNeedRecordset_data();
    void keysNeedRecordset();
    void keysNeedRecordsetForPlainDataSet();
    void refreshWithoutHandlerChangesNothing();
    void refreshSuspendsControlsAndShowsHourglass();
    void refreshFindsEditedRecordAgain();
    void refreshAfterDeleting_data();
    void refreshAfterDeleting();
    void refreshOfEmptiedList();
    void refreshListHasNoRecordNumberFallback();
    void refreshSetsLookFieldFromFirstField();
    void refreshBindsHandedBackDataSet();
    void refreshRestoresStateWhenHandlerRaises();
    void refreshCarriesSortWhenSortEnabled();
    void keysFromRecordsetAfterRefresh_data();
    void keysFromRecordsetAfterRefresh();
    void nodeIdFromRecordsetOnSortedDataSet();
    void nodeIdFromRecordsetReadsPaintedRow();
    void pruneSelectionDropsVanishedAndRefused();
    void refreshListSelectsCurrentWhenEmpty();
};

// The rows fit one rule: ';' and '|' become ',', outer blanks go, and one leading and one trailing
// separator are dropped. Blanks around inner separators stay in the stored text but not in the key
// names.
void TestListFrameNodes::lookFieldNormalisation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("three names") << " A ; B|C"
                                 << "A , B,C" << QStringList {"A", "B", "C"};
    QTest::newRow("one name") << "ID"
                              << "ID" << QStringList {"ID"};
    QTest::newRow("lone bar") << "|"
                              << "" << QStringList {};
    // Becomes ",,"; dropping one separator at each end leaves nothing, hence no keys.
    QTest::newRow("two separators") << ";|"
                                    << "" << QStringList {};
    // Of three commas one survives, and a lone comma separates two empty names.
    QTest::newRow("three separators") << ",,,"
                                      << "," << QStringList {"", ""};
    QTest::newRow("two commas then A") << ",,A"
                                       << ",A" << QStringList {"", "A"};
    QTest::newRow("trailing comma") << "ID,CODE,"
                                    << "ID,CODE" << QStringList {"ID", "CODE"};
    // The quotes stay in the stored text but are removed from the key, and the blank inside them
    // does not split the name.
    QTest::newRow("quoted") << "\"my id\",CODE"
                            << "\"my id\",CODE" << QStringList {"my id", "CODE"};
}

void TestListFrameNodes::lookFieldNormalisation()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QFETCH(QStringList, keys);
    TBaseListFrame frame;
    // Starting from another value shows that a row with only separators really empties the key
    // list, rather than leaving the old one in place.
    frame.setLookField(QStringLiteral("OLD"));
    frame.setLookField(text);
    QCOMPARE(frame.lookField(), stored);
    QCOMPARE(frame.keyFields().items(), keys);
}

// Blank text differs from a lone separator: it clears LookField but leaves the former keys. A
// filled key list therefore does not prove that LookField is set.
void TestListFrameNodes::lookFieldBlankKeepsKeyList()
{
    TBaseListFrame frame;
    frame.setLookField(QStringLiteral("ID,CODE"));
    frame.setLookField(QStringLiteral("   "));
    QCOMPARE(frame.lookField(), QString());
    QCOMPARE(frame.keyFields().items(), (QStringList {"ID", "CODE"}));
}

void TestListFrameNodes::lookFieldOtherCaseProcessedAgain()
{
    TBaseListFrame frame;
    frame.setLookField(QStringLiteral("id"));
    QCOMPARE(frame.keyFields().items(), QStringList {"id"});
    // A check for unchanged text must respect letter case; otherwise this call would be skipped
    // and "id" would remain in both places.
    frame.setLookField(QStringLiteral("ID"));
    QCOMPARE(frame.lookField(), QStringLiteral("ID"));
    QCOMPARE(frame.keyFields().items(), QStringList {"ID"});
}

void TestListFrameNodes::lookFieldLeavesGridAlone()
{
    ListFixture f;
    // One column and a record other than the first give the call something to disturb: setting
    // LookField must neither rebuild columns nor move the cursor.
    f.frame.DBGridEh1->columns()->add()->setFieldName(QStringLiteral("NAME"));
    f.dataSet.setRecNo(4);
    f.frame.setLookField(QStringLiteral("ID"));
    QCOMPARE(f.frame.DBGridEh1->columns()->count(), 1);
    QCOMPARE(f.dataSet.recNo(), 4);
}

// A single key gives a plain value, not an array of one. Record 4 yields 40 with the 32-bit
// integer type, and reading it leaves the cursor alone.
void TestListFrameNodes::nodeIdOfOneKeyField()
{
    ListFixture f;
    f.frame.setLookField(QStringLiteral("ID"));
    f.dataSet.setRecNo(4);
    QCOMPARE(f.frame.GetNodeID(), Variant(40));
    QCOMPARE(f.frame.GetNodeID().type(), Variant::Type::Int32);
    QCOMPARE(f.dataSet.recNo(), 4);
}

// Several keys give an array in LookField order, here {20, "C2"} for record 2.
void TestListFrameNodes::nodeIdOfTwoKeyFields()
{
    ListFixture f;
    f.frame.setLookField(QStringLiteral("ID,CODE"));
    f.dataSet.setRecNo(2);
    const Variant id = f.frame.GetNodeID();
    QVERIFY(id.isArray());
    QCOMPARE(id.count(), 2);
    QCOMPARE(id.at(0), Variant(20));
    QCOMPARE(id.at(1), Variant(QStringLiteral("C2")));
    // Located again by value, letter case ignored.
    f.dataSet.setRecNo(7);
    // The cursor was moved to 7 first, so ending on 2 proves a hit. The lower-case "c2" matches
    // "C2" only because of the CaseInsensitive option.
    QVERIFY(f.dataSet.locate(QStringLiteral("ID;CODE"), Variant(VariantArray {Variant(20), Variant("c2")}),
                             static_cast<int>(LocateOption::CaseInsensitive)));
    QCOMPARE(f.dataSet.recNo(), 2);
}

// Each case lacks one thing GetNodeID needs: a dataset, an open one, a record, or a LookField. The
// result is null, not an exception.
void TestListFrameNodes::nodeIdNullCases()
{
    TBaseListFrame frame;
    frame.setLookField(QStringLiteral("ID"));
    QVERIFY(frame.GetNodeID().isNull()); // no dataset
    TADODataSet closed;
    frame.dsData->setDataSet(&closed);
    QVERIFY(frame.GetNodeID().isNull()); // closed
    TADODataSet empty;
    empty.setRecordset(makeRecordset({}));
    frame.dsData->setDataSet(&empty);
    // Confirms the dataset is open, so the null below comes from the missing record and not from a
    // closed dataset.
    QVERIFY(empty.active());
    QVERIFY(frame.GetNodeID().isNull()); // empty
    ListFixture f;
    // Ten records are bound here and only LookField is missing: GetNodeID does not fall back on
    // the first field by itself.
    QVERIFY(f.frame.GetNodeID().isNull()); // empty LookField
}

void TestListFrameNodes::nodeIdOfQuotedSingleName()
{
    // A single name written with quotes or padding still reads its field.
    ListFixture f;
    // The trailing comma is dropped but the quotes remain in the stored text. The field has to be
    // looked up by the key list entry ID, since no field has a name with quotes in it.
    f.frame.setLookField(QStringLiteral("\"ID\","));
    QCOMPARE(f.frame.keyFields().items(), QStringList {"ID"});
    f.dataSet.setRecNo(3);
    QCOMPARE(f.frame.GetNodeID(), Variant(30));
}

// setLookField accepts a name without checking it against the dataset; the exception comes only
// when the key is used.
void TestListFrameNodes::unknownKeyFieldRaises()
{
    ListFixture f;
    f.frame.setLookField(QStringLiteral("NOPE"));
    QVERIFY_THROWS_EXCEPTION(Exception, f.frame.GetNodeID());
    QVERIFY_THROWS_EXCEPTION(Exception, f.frame.KeysNeedRecordset(&f.dataSet));
}

// The key is read from the recordset passed in, at that recordset's own position. The clone stands
// on record 6 and gives {"C6", 60} in the order CODE, ID, while the dataset stays on record 1.
void TestListFrameNodes::recordNodeIdOfClone()
{
    ListFixture f;
    f.frame.setLookField(QStringLiteral("CODE|ID"));
    auto clone = f.dataSet.recordset()->clone();
    clone->setAbsolutePosition(6);
    const Variant id = f.frame.GetRecordNodeID(nullptr, clone.get());
    QCOMPARE(id, Variant(VariantArray {Variant("C6"), Variant(60)}));
    QCOMPARE(f.dataSet.recNo(), 1);
}

// Two things make the answer true: a BCD key with 6 decimals, or a hidden key. One such field
// among several keys is enough, and with an empty LookField the first field decides. Only 4 and 6
// decimals are pinned down here.
void TestListFrameNodes::keysNeedRecordset_data()
{
    QTest::addColumn<QString>("lookField");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("hideId");
    QTest::addColumn<bool>("amountFirst");
    QTest::addColumn<bool>("expected");
    QTest::newRow("BCD key, 6 decimals") << "AMT" << 6 << false << false << true;
    QTest::newRow("BCD key, 4 decimals") << "AMT" << 4 << false << false << false;
    // AMT has 6 decimals here too, but it is not a key and so does not count.
    QTest::newRow("plain key") << "ID" << 6 << false << false << false;
    QTest::newRow("hidden key") << "ID" << 4 << true << false << true;
    QTest::newRow("hidden second key") << "CODE,ID" << 4 << true << false << true;
    QTest::newRow("BCD second key") << "ID;AMT" << 6 << false << false << true;
    QTest::newRow("empty LookField, BCD first 6") << "" << 6 << false << true << true;
    QTest::newRow("empty LookField, BCD first 4") << "" << 4 << false << true << false;
    QTest::newRow("empty LookField, plain first") << "" << 6 << false << false << false;
}

void TestListFrameNodes::keysNeedRecordset()
{
    QFETCH(QString, lookField);
    QFETCH(int, scale);
    QFETCH(bool, hideId);
    QFETCH(bool, amountFirst);
    QFETCH(bool, expected);
    TADODataSet ds;
    ds.setRecordset(makeRecordset(numberedRows(3), scale, hideId, amountFirst));
    TBaseListFrame frame;
    frame.setLookField(lookField);
    // The dataset is passed as an argument and never bound to the frame, so the answer depends
    // only on its fields and on LookField.
    QCOMPARE(frame.KeysNeedRecordset(&ds), expected);
}

void TestListFrameNodes::keysNeedRecordsetForPlainDataSet()
{
    PlainDataSet ds;
    ds.open();
    TBaseListFrame frame;
    frame.setLookField(QStringLiteral("ID"));
    QVERIFY(!frame.KeysNeedRecordset(&ds));
    frame.dsData->setDataSet(&ds);
    // The handler may be empty but must exist: without one RefreshData does nothing, and the flag
    // would be false whatever the dataset.
    frame.setOnRefresh(TRefreshEvent::fromFunction([](TDataSet*&) {}));
    frame.RefreshData(Variant());
    QVERIFY(!frame.keysFromRecordset());
}

// Without OnRefresh the call must be a complete no-op, first with no dataset and then with one
// bound.
void TestListFrameNodes::refreshWithoutHandlerChangesNothing()
{
    TADODataSet ds;
    ds.setRecordset(makeRecordset(numberedRows(5)));
    ds.setRecNo(3);
    TBaseListFrame frame;
    frame.setMultiSelect(true);
    // 99 matches no record and LookField is empty, so any pruning would remove this entry.
    frame.selectList()->Add(Variant(99));
    frame.RefreshData(Variant());
    QCOMPARE(frame.dsData->dataSet(), nullptr);
    QCOMPARE(frame.lookField(), QString());
    QCOMPARE(frame.selectList()->Count(), 1); // no pruning
    QCOMPARE(Screen::cursor(), Qt::ArrowCursor);
    frame.dsData->setDataSet(&ds);
    // Record 1 has ID 10, so a locate would have moved the cursor away from record 3.
    frame.RefreshData(Variant(10));
    QCOMPARE(ds.recNo(), 3);
    QCOMPARE(frame.lookField(), QString());
    QCOMPARE(frame.selectList()->Count(), 1);
}

void TestListFrameNodes::refreshSuspendsControlsAndShowsHourglass()
{
    ListFixture f;
    f.frame.setLookField(QStringLiteral("ID"));
    f.frame.RefreshData(Variant());
    QCOMPARE(f.refreshes, 1);
    QCOMPARE(f.cursorInHandler, Qt::WaitCursor);
    QVERIFY(f.controlsDisabledInHandler);
    QVERIFY(!f.dataSet.controlsDisabled());
    QCOMPARE(Screen::cursor(), Qt::ArrowCursor);
}

void TestListFrameNodes::refreshFindsEditedRecordAgain()
{
    ListFixture f;
    // Lower case on purpose: the field is called ID, so key fields must be found regardless of
    // letter case.
    f.frame.setLookField(QStringLiteral("id"));
    f.dataSet.setRecNo(6);
    // The edit moves the record to the front of the reloaded list.
    std::rotate(f.store.begin(), f.store.begin() + 5, f.store.begin() + 6);
    f.store[0].name = QStringLiteral("edited");
    // The argument is evaluated before the reload, while the dataset still holds the old rows, so
    // it is 60 although the store has already been reordered.
    f.frame.RefreshData(f.frame.GetNodeID());
    QCOMPARE(f.currentId(), 60);
    QCOMPARE(f.dataSet.recNo(), 1);
    // Null stands for the record current before the refresh.
    f.dataSet.setRecNo(8);
    const int before = f.currentId();
    // The store was 60, 10, 20, 30, 40, 50, 70, 80, 90, 100. Reversed, it starts 100, 90, 80,
    // which puts the remembered ID 80 at record 3.
    std::reverse(f.store.begin(), f.store.end());
    f.frame.RefreshData(Variant());
    QCOMPARE(f.currentId(), before);
    QCOMPARE(f.dataSet.recNo(), 3);
}

// When the key is gone, RefreshData goes to the former record number, limited to the new count.
// Deleting 5 leaves ID 60 in place 5; deleting 10 of 10 ends on record 9, ID 90.
void TestListFrameNodes::refreshAfterDeleting_data()
{
    QTest::addColumn<int>("deletedRecNo");
    QTest::addColumn<int>("expectRecNo");
    QTest::addColumn<int>("expectId");
    QTest::newRow("5 of 10") << 5 << 5 << 60;
    QTest::newRow("10 of 10") << 10 << 9 << 90;
    QTest::newRow("1 of 10") << 1 << 1 << 20;
}

void TestListFrameNodes::refreshAfterDeleting()
{
    QFETCH(int, deletedRecNo);
    QFETCH(int, expectRecNo);
    QFETCH(int, expectId);
    ListFixture f;
    f.frame.setLookField(QStringLiteral("ID"));
    f.dataSet.setRecNo(deletedRecNo);
    // The key has to be read before the reload, as afterwards the row no longer exists.
    const Variant id = f.frame.GetNodeID();
    f.eraseId(id.toInt());
    f.frame.RefreshData(id);
    QCOMPARE(f.dataSet.recordCount(), 9);
    QCOMPARE(f.dataSet.recNo(), expectRecNo);
    QCOMPARE(f.currentId(), expectId);
}

// With the only row gone there is neither a key to find nor a record number to fall back on. The
// dataset must stay open and empty, with its controls enabled again.
void TestListFrameNodes::refreshOfEmptiedList()
{
    ListFixture f(1);
    f.frame.setLookField(QStringLiteral("ID"));
    const Variant id = f.frame.GetNodeID();
    QCOMPARE(id, Variant(10));
    f.store.clear();
    f.frame.RefreshData(id);
    QVERIFY(f.dataSet.active());
    QCOMPARE(f.dataSet.recordCount(), 0);
    QVERIFY(f.dataSet.isEmpty());
    QVERIFY(f.frame.GetNodeID().isNull());
    QVERIFY(!f.dataSet.controlsDisabled());
}

void TestListFrameNodes::refreshListHasNoRecordNumberFallback()
{
    ListFixture f;
    f.frame.setLookField(QStringLiteral("ID"));
    f.dataSet.setRecNo(5);
    f.eraseId(50);
    // RefreshData in the same situation would end on record 5, ID 60.
    f.frame.RefreshList();
    // The reload left the cursor on the first record; nothing moved it to number 5.
    QCOMPARE(f.dataSet.recNo(), 1);
    QCOMPARE(f.currentId(), 10);
}

void TestListFrameNodes::refreshSetsLookFieldFromFirstField()
{
    ListFixture f;
    f.dataSet.setRecNo(3);
    // LookField is still empty when the refresh begins, so there is no NodeID to remember. It is
    // taken from the first field during the refresh and serves from the next one on.
    f.frame.RefreshData(Variant());
    QCOMPARE(f.frame.lookField(), QStringLiteral("ID"));
    QCOMPARE(f.frame.keyFields().items(), QStringList {"ID"});
    QCOMPARE(f.dataSet.recNo(), 1); // nothing located in this refresh

    // A dataset with another first field while LookField is empty.
    TBaseListFrame frame;
    TADODataSet other;
    frame.setOnRefresh(TRefreshEvent::fromFunction([&](TDataSet*& ds) {
        other.setRecordset(makeRecordset(numberedRows(4), 6, false, true));
        // With nothing to locate, the record chosen by the handler must survive the refresh.
        other.setRecNo(2);
        ds = &other;
    }));
    frame.RefreshData(Variant());
    QCOMPARE(frame.dsData->dataSet(), &other);
    QCOMPARE(frame.lookField(), QStringLiteral("AMT"));
    QCOMPARE(other.recNo(), 2);
    QVERIFY(frame.keysFromRecordset()); // first field BCD with 6 decimals
}

void TestListFrameNodes::refreshBindsHandedBackDataSet()
{
    ListFixture f;
    f.frame.setLookField(QStringLiteral("ID"));
    f.dataSet.setRecNo(4);
    TADODataSet replacement;
    f.frame.setOnRefresh(TRefreshEvent::fromFunction([&](TDataSet*& ds) {
        // Six rows are enough to contain ID 40, the key read from the old dataset before the
        // handler ran.
        replacement.setRecordset(makeRecordset(numberedRows(6)));
        ds = &replacement;
    }));
    f.frame.RefreshData(Variant());
    QCOMPARE(f.frame.dsData->dataSet(), &replacement);
    QCOMPARE(replacement.recNo(), 4); // the former current node, found in the new dataset
    // The dataset that was suspended is resumed although it was exchanged.
    QVERIFY(!f.dataSet.controlsDisabled());
    QVERIFY(!replacement.controlsDisabled());
    // Handing back none unbinds.
    f.frame.setOnRefresh(TRefreshEvent::fromFunction([](TDataSet*& ds) { ds = nullptr; }));
    // This time replacement is the dataset suspended at the start, so it has to be resumed
    // although the frame no longer refers to it.
    f.frame.RefreshData(Variant());
    QCOMPARE(f.frame.dsData->dataSet(), nullptr);
    QVERIFY(!replacement.controlsDisabled());
}

// An exception from the handler passes through RefreshData to the caller, but controls and cursor
// are restored on the way out. Otherwise the dataset would stay suspended and the hourglass would
// remain.
void TestListFrameNodes::refreshRestoresStateWhenHandlerRaises()
{
    ListFixture f;
    f.frame.setLookField(QStringLiteral("ID"));
    f.frame.setOnRefresh(TRefreshEvent::fromFunction(
        [](TDataSet*&) { throw Exception(QStringLiteral("back office unreachable")); }));
    QVERIFY_THROWS_EXCEPTION(Exception, f.frame.RefreshData(Variant()));
    QVERIFY(!f.dataSet.controlsDisabled());
    QCOMPARE(Screen::cursor(), Qt::ArrowCursor);
}

void TestListFrameNodes::refreshCarriesSortWhenSortEnabled()
{
    {
        ListFixture f;
        f.frame.setLookField(QStringLiteral("ID"));
        f.frame.setSortEnabled(true);
        f.dataSet.setSort(QStringLiteral("ID DESC"));
        f.dataSet.setRecNo(2); // ID 90
        // The reload brings a fresh recordset without a sort, so the frame has to carry the sort
        // text over. ID 90 is record 2 in descending order; unsorted it would be record 9.
        f.frame.RefreshData(Variant());
        QCOMPARE(f.dataSet.sort(), QStringLiteral("ID DESC"));
        QCOMPARE(f.currentId(), 90);
        QCOMPARE(f.dataSet.recNo(), 2);
        // An empty sort text sets nothing.
        f.dataSet.setSort(QString());
        f.frame.RefreshData(Variant());
        QCOMPARE(f.dataSet.sort(), QString());
    }
    {
        // Sorting is not enabled on this frame, so the sort text is lost with the old recordset.
        ListFixture f;
        f.frame.setLookField(QStringLiteral("ID"));
        f.dataSet.setSort(QStringLiteral("ID DESC"));
        f.frame.RefreshData(Variant());
        QCOMPARE(f.dataSet.sort(), QString());
    }
}

// The same conditions as for KeysNeedRecordset, now seen through the flag that a refresh sets.
void TestListFrameNodes::keysFromRecordsetAfterRefresh_data()
{
    QTest::addColumn<QString>("lookField");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("hideId");
    QTest::addColumn<bool>("expected");
    QTest::newRow("BCD 6") << "AMT" << 6 << false << true;
    QTest::newRow("BCD 4") << "AMT" << 4 << false << false;
    QTest::newRow("hidden") << "ID" << 4 << true << true;
    QTest::newRow("plain") << "ID" << 6 << false << false;
}

void TestListFrameNodes::keysFromRecordsetAfterRefresh()
{
    QFETCH(QString, lookField);
    QFETCH(int, scale);
    QFETCH(bool, hideId);
    QFETCH(bool, expected);
    ListFixture f(10, scale, hideId);
    f.frame.setLookField(lookField);
    QVERIFY(!f.frame.keysFromRecordset()); // binding directly leaves it off
    f.frame.RefreshData(Variant());
    QCOMPARE(f.frame.keysFromRecordset(), expected);
    // Either way the NodeID is the current record's key.
    f.dataSet.setRecNo(3);
    const Variant id = f.frame.GetNodeID();
    // AMT of record 3 is 3.000003; with 4 decimals it is 3.0000, so the expected value is brought
    // to the scale of the field.
    QCOMPARE(id, lookField == QLatin1String("ID") ? Variant(30)
                                                  : Variant(Decimal(3000003, 6).rescaled(scale)));
}

void TestListFrameNodes::nodeIdFromRecordsetOnSortedDataSet()
{
    // Keys come from the recordset (a 6-decimal key); the dataset is sorted and filtered, so the
    // record number counts in that order, and the NodeID must still be the current record's.
    ListFixture f(10, 6);
    f.frame.setLookField(QStringLiteral("AMT"));
    f.frame.RefreshData(Variant());
    QVERIFY(f.frame.keysFromRecordset());
    f.dataSet.setSort(QStringLiteral("ID DESC"));
    f.dataSet.setRecNo(1);
    QCOMPARE(f.currentId(), 100);
    QCOMPARE(f.frame.GetNodeID(), Variant(Decimal(10000010, 6)));
    // Filtered and descending, the rows are 40, 30, 20, 10, so record 2 is ID 30. Using that
    // number in the unsorted recordset would give ID 20 instead.
    f.dataSet.setFilter(QStringLiteral("ID < 50"));
    f.dataSet.setRecNo(2);
    QCOMPARE(f.currentId(), 30);
    QCOMPARE(f.frame.GetNodeID(), Variant(Decimal(3000003, 6)));
    QCOMPARE(f.dataSet.recNo(), 2);
    // Locating that NodeID finds the same record.
    f.dataSet.setRecNo(1);
    f.frame.RefreshData(Variant(Decimal(3000003, 6)));
    // Only the ID is compared: sorting is not enabled on the frame, so the reload drops the sort
    // and the record number may differ.
    QCOMPARE(f.currentId(), 30);
}

void TestListFrameNodes::nodeIdFromRecordsetReadsPaintedRow()
{
    ListFixture f(10, 6);
    f.frame.setLookField(QStringLiteral("AMT"));
    f.frame.RefreshData(Variant());
    QVERIFY(f.frame.keysFromRecordset());
    f.dataSet.setRecNo(1);
    // Makes row 7 the active record until the end of the function while recNo() stays 1, as when a
    // grid paints a row. The key must follow the active row, giving 7.000007 and not 1.000001.
    TDataSet::ActiveRecordScope painting(&f.dataSet, 7);
    QCOMPARE(f.frame.GetNodeID(), Variant(Decimal(7000007, 6)));
    QCOMPARE(f.dataSet.recNo(), 1);
}

// An entry survives a refresh only if its record still exists and OnCanSelect does not refuse it.
// Of 20, 50, 70 and 90, the deleted 50 and the refused 90 go.
void TestListFrameNodes::pruneSelectionDropsVanishedAndRefused()
{
    ListFixture f;
    f.frame.setLookField(QStringLiteral("ID"));
    f.frame.setMultiSelect(true);
    f.frame.selectList()->Clear(); // the row current at switching on starts selected
    for (int id : {20, 50, 70, 90})
        f.frame.selectList()->Add(Variant(id));
    f.frame.setOnCanSelect(TCanSelectEvent::fromFunction([](const Variant& id, bool& can) {
        // The flag arrives as true, so a handler only has to act in order to refuse.
        QVERIFY(can);
        if (id == Variant(90))
            can = false;
    }));
    f.eraseId(50);
    std::reverse(f.store.begin(), f.store.end()); // rows move; entries are identities
    // The dataset still holds the rows in their old order, so record 2 is ID 20. After the reload
    // that ID is record 8.
    f.dataSet.setRecNo(2);
    f.frame.RefreshData(Variant());
    TVariantList* list = f.frame.selectList();
    QCOMPARE(list->Count(), 2);
    QCOMPARE(list->IndexOf(Variant(20)) >= 0, true);
    QCOMPARE(list->IndexOf(Variant(70)) >= 0, true);
    QCOMPARE(list->IndexOf(Variant(50)), -1);
    QCOMPARE(list->IndexOf(Variant(90)), -1);
    // Pruning moved the cursor; the refresh put it back on the former current node (ID 20).
    QCOMPARE(f.currentId(), 20);

    // Without LookField the selection is cleared.
    TBaseListFrame frame;
    frame.setMultiSelect(true);
    frame.selectList()->Add(Variant(1));
    frame.dsData->setDataSet(&f.dataSet);
    // Called directly because this frame has no OnRefresh, and RefreshData would return without
    // pruning.
    frame.PruneSelection();
    QCOMPARE(frame.selectList()->Count(), 0);
}

void TestListFrameNodes::refreshListSelectsCurrentWhenEmpty()
{
    ListFixture f;
    f.frame.setLookField(QStringLiteral("ID"));
    f.frame.setMultiSelect(true);
    f.frame.selectList()->Clear(); // the row current at switching on starts selected
    f.dataSet.setRecNo(3);
    // The record is located before the selection is filled: the reload leaves the cursor on ID 10,
    // yet 30 is the entry added.
    f.frame.RefreshList();
    QCOMPARE(f.frame.selectList()->Count(), 1);
    QCOMPARE(f.frame.selectList()->IndexOf(Variant(30)), 0);
    // With entries present nothing is added.
    f.frame.RefreshList();
    QCOMPARE(f.frame.selectList()->Count(), 1);
}

// Supplies main(), which runs the slots. The moc output is included below because the Q_OBJECT
// classes are defined in this .cpp and not in a header.
QTEST_MAIN(TestListFrameNodes)
#include "tst_ListFrameNodes.moc"
