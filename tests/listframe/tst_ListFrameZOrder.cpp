// A list frame brought to the front takes the focus and the short-cut keys of its form.
#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "platform/components/TActionList.h"
#include "platform/components/TForm.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QtTest>

using namespace kx;

namespace {

// Two list frames side by side on one form; each frame's refresh is logged by its name.
struct TwoFrames {
    TwoFrames()
    {
        auto* layout = new QHBoxLayout(&form);
        for (TBaseListFrame* f : {first, second}) {
            layout->addWidget(f);
            f->setOnRefresh(TRefreshEvent::fromFunction([this, f](TDataSet*&) { log << f->objectName(); }));
        }
        first->setObjectName(QStringLiteral("first"));
        second->setObjectName(QStringLiteral("second"));
        layout->addWidget(edit);
    }
    bool show()
    {
        form.show();
        form.activateWindow();
        return QTest::qWaitForWindowActive(&form);
    }
    void pressF5() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5); }

    TForm form;
    TBaseListFrame* first = new TBaseListFrame(&form);
    TBaseListFrame* second = new TBaseListFrame(&form);
    QLineEdit* edit = new QLineEdit(&form);
    QStringList log;
};

} // namespace

class ListFrameZOrderTest : public QObject {
    Q_OBJECT
private slots:
    void frameBroughtToFrontLastTakesF5();
    void sendingToBackKeepsTheOrder();
    void frameWithoutFormOnlyRaises();
};

void ListFrameZOrderTest::frameBroughtToFrontLastTakesF5()
{
    TwoFrames t;
    QVERIFY(t.show());
    t.edit->setFocus();
    t.pressF5();
    QCOMPARE(t.log, QStringList {"first"}); // the list that joined first

    t.second->setZOrder(true);
    QCOMPARE(t.form.actionLists().first().data(), t.second->ActionList1);
    QCOMPARE(QApplication::focusWidget(), t.second->DBGridEh1);
    t.pressF5();
    QCOMPARE(t.log, (QStringList {"first", "second"}));

    t.first->bringToFront();
    QCOMPARE(QApplication::focusWidget(), t.first->DBGridEh1);
    t.pressF5();
    // The key goes by the order of the lists, not by where the focus is.
    t.second->DBGridEh1->setFocus();
    t.pressF5();
    QCOMPARE(t.log, (QStringList {"first", "second", "first", "first"}));
}

void ListFrameZOrderTest::sendingToBackKeepsTheOrder()
{
    TwoFrames t;
    QVERIFY(t.show());
    t.edit->setFocus();
    t.second->setZOrder(false);
    QCOMPARE(t.form.actionLists().first().data(), t.first->ActionList1);
    QCOMPARE(QApplication::focusWidget(), t.edit);
    t.second->bringToFront();
    t.second->sendToBack();
    QCOMPARE(t.form.actionLists().first().data(), t.second->ActionList1);
}

void ListFrameZOrderTest::frameWithoutFormOnlyRaises()
{
    QWidget parent;
    auto* frame = new TBaseListFrame(&parent);
    auto* other = new QWidget(&parent);
    frame->bringToFront();
    QVERIFY(parent.children().indexOf(frame) > parent.children().indexOf(other));
}

QTEST_MAIN(ListFrameZOrderTest)
#include "tst_ListFrameZOrder.moc"
