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

Result<std::string, std::string> echo_or_refuse(const std::string& text, bool refuse) {
    if (refuse) return fail("refused: " + text);
    return text;
}

struct Refusal {
    int code = 0;
};

Result<void, Refusal> check(bool allowed) {
    if (!allowed) return fail(Refusal{403});
    return {};
}

TEST(Result, HoldsTheValueOrTheError) {
    const Result<int> even = half(8);
    ASSERT_TRUE(even.ok());
    EXPECT_EQ(even.value(), 4);
    EXPECT_ANY_THROW((void)even.error());

    const Result<int> odd = half(7);
    ASSERT_FALSE(odd.ok());
    EXPECT_EQ(odd.error(), "7 is odd");
    EXPECT_ANY_THROW((void)odd.value());
}

TEST(Result, KeepsValueAndErrorApartWhenTheyShareAType) {
    const auto echoed = echo_or_refuse("Key.sav", false);
    ASSERT_TRUE(echoed.ok());
    EXPECT_EQ(echoed.value(), "Key.sav");

    const auto refused = echo_or_refuse("Key.sav", true);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "refused: Key.sav");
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
    EXPECT_EQ(refused.error().code, 403);
    EXPECT_TRUE(Result<void>().ok());
}

}  // namespace
}  // namespace brambleton
