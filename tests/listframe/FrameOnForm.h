#pragma once

#include "ListFrameTestData.h"

#include "kxExportToSun/listframe/Base_ListFrame.h"
#include "platform/components/TForm.h"
#include "platform/data/TDataSource.h"

#include <QHeaderView>
#include <QVBoxLayout>
#include <QtTest>

// A list frame on a shown, active form, over records reloaded from a store of rows (ID 10,
// 20, ...): the owner's OnRefresh puts a fresh recordset of the store into the dataset, as a
// reload from the back office would. The grid shows ID, CODE, NAME and AMT and has the focus.
struct FrameOnForm {
    explicit FrameOnForm(int rows = 10) : store(numberedRows(rows))
    {
        dataSet.setRecordset(makeRecordset(store));
        frame = new kx::TBaseListFrame(&form);
        auto* layout = new QVBoxLayout(&form);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
        for (const char* name : {"ID", "CODE", "NAME", "AMT"})
            grid()->columns()->add()->setFieldName(QString::fromLatin1(name));
        frame->dsData->setDataSet(&dataSet);
        frame->setLookField(QStringLiteral("ID"));
        frame->setOnRefresh(kx::TRefreshEvent::fromFunction([this](kx::TDataSet*& ds) {
            ++refreshes;
            dataSet.setRecordset(makeRecordset(store));
            ds = &dataSet;
        }));
        form.resize(640, 420);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        grid()->setFocus();
    }

    kx::TDBGridEh* grid() const { return frame->DBGridEh1; }
    int currentId() const { return static_cast<int>(dataSet.fieldByName(u"ID")->value().toInt()); }
    void eraseId(int id)
    {
        store.erase(std::find_if(store.begin(), store.end(), [id](const TestRow& r) { return r.id == id; }));
    }
    // The centre of a data cell in the grid's coordinates.
    QPoint cellCentre(int recNo, int column) const
    {
        const QRect r = grid()->cellRect(recNo, column);
        return grid()->viewport()->mapTo(grid(), r.center());
    }

    // Puts the frame's data into state: "none" (no dataset bound), "closed" (its dataset
    // closed) or "empty" (bound to an open dataset over emptyRecords); anything else leaves it.
    void setDataState(const QString& state, const kx::RecordsetPtr& emptyRecords)
    {
        emptySet.setRecordset(emptyRecords);
        if (state == u"none")
            frame->dsData->setDataSet(nullptr);
        else if (state == u"closed")
            dataSet.close();
        else if (state == u"empty")
            frame->dsData->setDataSet(&emptySet);
    }

    std::vector<TestRow> store;
    kx::TADODataSet dataSet;
    kx::TADODataSet emptySet;
    kx::TForm form;
    kx::TBaseListFrame* frame = nullptr;
    int refreshes = 0;
};
