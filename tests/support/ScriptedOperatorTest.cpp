/*
 * Checks the order in which scripted answers are used, the fallback after them, and the record of
 * messages.
 */
#include "support/ScriptedOperator.h"

#include <gtest/gtest.h>

namespace ictag {
namespace {

TEST(ScriptedOperator, AnswersFromScriptThenFallsBackToCancel) {
    ScriptedOperator op;
    op.Script({Answer::Retry, Answer::Ok});
    EXPECT_EQ(op.MessageBox("a", Buttons::RetryCancel), Answer::Retry);
    EXPECT_EQ(op.MessageBox("b", Buttons::OkCancel), Answer::Ok);
    // Two answers were scripted, so the third box gets the default fallback, Cancel.
    EXPECT_EQ(op.MessageBox("c", Buttons::RetryCancel), Answer::Cancel);
    ASSERT_EQ(op.messages.size(), 3u);
    EXPECT_EQ(op.messages[1].text, "b");
    EXPECT_EQ(op.messages[1].buttons, Buttons::OkCancel);
    EXPECT_EQ(op.GetComboIndex(1011), -1);  // no selection
}

}  // namespace
}  // namespace ictag
