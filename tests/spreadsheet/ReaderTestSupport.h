#pragma once

#include "platform/core/base/Exception.h"
#include "platform/spreadsheet/Workbook.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace kx::testing {

// A fresh folder per test for the files it writes.
class ReaderTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

// The message of the kx::Exception that action raises; fails the test when it raises none.
inline QString messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.message();
    }
    ADD_FAILURE() << "no kx::Exception raised";
    return {};
}

inline std::string str(const QString& s) { return s.toStdString(); }

} // namespace kx::testing
