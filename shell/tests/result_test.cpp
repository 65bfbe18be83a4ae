// The result of a call that can fail: it holds exactly one of its value and its error, also where
// both have the same type, and hands out neither side it does not hold.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "result.hpp"

namespace brambleton {
namespace {

Result<int> half(int number) {
    if (number % 2 != 0) return fail(std::to_string(number) + " is odd");
    return number / 2;
}

Result<std::string> echo_or_refuse(const std::string& text, bool refuse) {
    if (refuse) return fail("refused: " + text);
    return text;
}

Result<void> check(bool allowed) {
    if (!allowed) return fail("not allowed");
    return {};
}

TEST(Result, HoldsTheValueOrTheError) {
    const Result<int> even = half(8);
    ASSERT_TRUE(even.ok());
    EXPECT_EQ(even.value(), 4);
    EXPECT_ANY_THROW((void)even.error());

    const Result<int> odd = half(7);
    ASSERT_FALSE(odd.ok());
    EXPECT_EQ(odd.error().message, "7 is odd");
    EXPECT_ANY_THROW((void)odd.value());
}

TEST(Result, KeepsValueAndErrorApartWhenTheyShareAType) {
    const auto echoed = echo_or_refuse("Key.sav", false);
    ASSERT_TRUE(echoed.ok());
    EXPECT_EQ(echoed.value(), "Key.sav");

    const auto refused = echo_or_refuse("Key.sav", true);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "refused: Key.sav");
}

TEST(Result, MovesAValueThatCannotBeCopied) {
    Result<std::unique_ptr<int>> made = std::make_unique<int>(5);
    ASSERT_TRUE(made.ok());
    const std::unique_ptr<int> taken = std::move(made).value();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 5);
}

TEST(Result, WithoutAValueIsOkUntilItFails) {
    EXPECT_TRUE(check(true).ok());
    EXPECT_ANY_THROW((void)check(true).error());
    const auto refused = check(false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "not allowed");
    EXPECT_TRUE(Result<void>().ok());
}

// An error says where it arose and on which thread, so that a report can point at it.
TEST(Result, AnErrorRecordsWhereAndOnWhichThreadItArose) {
    const int line = __LINE__ + 1;
    const Result<int> failed = fail("lost");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().where.line(), static_cast<std::uint_least32_t>(line));
    EXPECT_TRUE(std::string_view(failed.error().where.file_name()).ends_with("result_test.cpp"));
    EXPECT_EQ(failed.error().thread, current_thread_name());
    // Handed on, it keeps where it arose.
    const Result<void> handed_on = [&]() -> Result<void> { return fail(failed.error()); }();
    EXPECT_EQ(handed_on.error().where.line(), static_cast<std::uint_least32_t>(line));
}

}  // namespace
}  // namespace brambleton
