// Strict decimal numbers: the parser that options, the environment and
// device names share, and the fast link's guard time that uses it.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

#include "platform/DecimalText.h"
#include "reader/LinkTiming.h"

namespace ictag {
namespace {

// Runs two tables of strings through ParseDecimal and ParseFastGuard and checks the verdict and
// the output variable together. Each row presets the output to a number that no row expects, so a
// parser that stores a partial result before refusing the text is caught. kAnyLength takes the
// digit cap out of play, which leaves the value limit as the only bound.
constexpr std::size_t kAnyLength = std::numeric_limits<std::size_t>::max();
constexpr unsigned kLargest = std::numeric_limits<unsigned>::max();

// value counts only where ok is true; the 0 in a refused row is filler, since the test then
// expects the preset number.
struct DecimalCase {
    const char* text;
    unsigned max;
    std::size_t maxDigits;
    bool ok;
    unsigned value;
};

TEST(DecimalTextTest, DigitsOnlyUpToTheLimitAndTheDigitCap) {
    const DecimalCase cases[] = {
        {"0", 255, kAnyLength, true, 0},
        {"255", 255, kAnyLength, true, 255},
        {"256", 255, kAnyLength, false, 0},
        {"000000000000255", 255, kAnyLength, true, 255},  // leading zeros, with no cap
        {"0020", 200, 4, true, 20},
        {"00020", 200, 4, false, 0},  // the cap counts leading zeros
        {"4294967295", kLargest, kAnyLength, true, kLargest},
        {"4294967296", kLargest, kAnyLength, false, 0},
        {"99999999999999999999999", kLargest, kAnyLength, false, 0},  // no wrap-around
        {"", 255, kAnyLength, false, 0},
        {"+1", 255, kAnyLength, false, 0},
        {"-1", 255, kAnyLength, false, 0},
        {" 1", 255, kAnyLength, false, 0},
        {"1 ", 255, kAnyLength, false, 0},
        {"0x10", 255, kAnyLength, false, 0},
        {"１", 255, kAnyLength, false, 0},  // a full-width digit
    };
    for (const DecimalCase& c : cases) {
        unsigned out = 12345;
        EXPECT_EQ(ParseDecimal(c.text, c.max, out, c.maxDigits), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(out, c.ok ? c.value : 12345u) << "'" << c.text << "': left alone when refused";
    }
}

TEST(DecimalTextTest, FastGuardIsAtMostFourDigitsUpTo200) {
    const struct {
        const char* text;
        bool ok;
        unsigned ms;
    } cases[] = {
        {"0", true, 0},    {"20", true, 20},    {"200", true, 200}, {"0200", true, 200},
        {"201", false, 0}, {"00020", false, 0}, {"", false, 0},     {"20ms", false, 0},
    };
    for (const auto& c : cases) {
        // Refusal must leave this 7 in place: "201" may not store 201 or a clamped 200.
        unsigned ms = 7;
        EXPECT_EQ(ParseFastGuard(c.text, ms), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(ms, c.ok ? c.ms : 7u) << "'" << c.text << "'";
    }
    unsigned ms = 7;
    // Null, which getenv returns for an unset variable, is refused just as the empty text is.
    EXPECT_FALSE(ParseFastGuard(nullptr, ms));
}

}  // namespace
}  // namespace ictag
