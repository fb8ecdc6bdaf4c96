/*
 * Follows the wait form's texts through a handler, or to standard error where nothing can be
 * shown. Its text, handler and batch mode are process-wide, so each test closes the form and
 * undoes its settings before the next one runs.
 */
#include "packages/kxmoLib/WaitForm.h"

#include <gtest/gtest.h>
#include <vector>

using namespace kx;

// Without an application object nothing can be shown: the texts go to standard error.
namespace {

TEST(WaitFormTest, HandlerGetsEveryCall)
{
    std::vector<std::pair<WaitFormEvent, QString>> seen;
    ScopedWaitFormHandler scoped([&](WaitFormEvent e, const QString& t) { seen.emplace_back(e, t); });
    ShowWaitForm(QStringLiteral("导入对照数据开始，请稍候..."));
    EXPECT_TRUE(WaitFormShown());
    // A second text replaces the first without a Close event between them, hence three events in
    // all.
    ShowWaitForm(QStringLiteral("正在导入[001]..."));
    EXPECT_EQ(WaitFormText(), QStringLiteral("正在导入[001]..."));
    CloseWaitForm();
    EXPECT_FALSE(WaitFormShown());
    EXPECT_EQ(WaitFormText(), QString());
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(WaitFormEvent::Show, QStringLiteral("导入对照数据开始，请稍候...")));
    EXPECT_EQ(seen[1], std::make_pair(WaitFormEvent::Show, QStringLiteral("正在导入[001]...")));
    EXPECT_EQ(seen[2], std::make_pair(WaitFormEvent::Close, QString()));
}

TEST(WaitFormTest, ScopedHandlerPutsThePreviousOneBack)
{
    int outer = 0, inner = 0;
    ScopedWaitFormHandler a([&](WaitFormEvent, const QString&) { ++outer; });
    {
        ScopedWaitFormHandler b([&](WaitFormEvent, const QString&) { ++inner; });
        ShowWaitForm(QStringLiteral("x"));
    }
    // The inner handler is gone by now, so this event goes to the outer one and each has counted
    // one.
    CloseWaitForm();
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 1);
}

TEST(WaitFormTest, BatchModePrintsEachTextToStandardError)
{
    SetWaitFormBatchMode(true);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ShowWaitForm(QStringLiteral("第一步"));
    ShowWaitForm(QStringLiteral("第二步"));
    CloseWaitForm();
    // Both captures end before the first check, otherwise a failure report could be swallowed by
    // them.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    SetWaitFormBatchMode(false);
    EXPECT_EQ(QString::fromStdString(err), QStringLiteral("第一步\n第二步\n"));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(WaitFormShown());
}

TEST(WaitFormTest, WithoutApplicationItPrintsInsteadOfShowing)
{
    // Batch mode left on would print the text too, and the test would then prove nothing about the
    // missing application.
    ASSERT_FALSE(WaitFormBatchMode());
    testing::internal::CaptureStderr();
    ShowWaitForm(QStringLiteral("请稍候"));
    const std::string err = testing::internal::GetCapturedStderr();
    CloseWaitForm();
    EXPECT_EQ(QString::fromStdString(err), QStringLiteral("请稍候\n"));
}

} // namespace
