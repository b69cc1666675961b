#include "KnownTexts.h"
#include "ReadFile.h"
#include "StepsReference.h"
#include "engine/IterateText.h"
#include "engine/JacobiSweeps.h"
#include "engine/Single.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <cstdint>
#include <cstdlib>

using namespace quenlith;

namespace {

float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

struct TextCase {
    std::uint32_t Bits;
    const char* Text;
    const char* Shows;
};

// Values of the fixed system and synthetic singles, with "." as separator.
const TextCase TextCases[] = {
    {0x3F155555, "0.583333313465118", "x1 iterate 1: 15 significant digits, E = 0"},
    {0x3DD55555, "0.10416666418314", "x6 iterate 2: 16th digit rounds up, trailing 0 dropped"},
    {0x3DA96708, "0.0827160477638245", "x6 iterate 3: E = -1"},
    {0x3E712F68, "0.235532402992249", "x3 iterate 6: 16th digit 5 followed by 35..."},
    {0x3ECD714F, "0.4012551009655", "x1 iterate 7: carry through 99"},
    {0x3D8F7FBD, "0.0700678601861", "x6 iterate 8: 16th digit 0, three zeros dropped"},
    {0x3D8F402C, "0.0699466168880463", "x6 iterate 13: last line of column x6"},
    {0x00000000, "0", "+0"},
    {0x80000000, "0", "-0 has no sign"},
    {0x3F800000, "1", "1"},
    {0x42C80000, "100", "100: zeros filled in on the right"},
    {0xBE800000, "-0.25", "-0.25"},
    {0xBF155555, "-0.583333313465118", "negative"},
    {0x3DCCCCCD, "0.100000001490116", "0.1 as a single"},
    {0x3901725B, "0.000123449994134717", "E = -3: positional"},
    {0x38D1B717, "9.99999974737875E-5", "below 10^-4: exponent notation"},
    {0x35800000, "9.5367431640625E-7", "2^-20"},
    {0x58635FA9, "999999986991104", "largest positional"},
    {0x58635FAA, "1.00000005409997E15", "10^15 and up: exponent notation"},
    {0x5D800000, "1.15292150460685E18", "2^60"},
    {0x7F7FFFFF, "3.40282346638529E38", "largest finite single"},
    {0x00000001, "1.40129846432482E-45", "smallest subnormal"},
    {0x80000001, "-1.40129846432482E-45", "the longest text, 21 characters"},
    {0x3F800100, "1.00003051757813", "exact tie at the 16th digit rounds up"},
    {0x44ECDF82, "1894.98461914063", "exact tie at the 16th digit rounds up"},
    {0x023B00F3, "1.3738862637657E-37", "18-digit intermediate ends in 500: rounds up"},
    {0x3AAB1E39, "0.00130552717018873",
     "estimate one too small: the division by ten meets ...499.5 and goes to ...500"},
    // The exact product's integer ends in 499 and its rounding goes up, so
    // the 16th digit becomes a 5 only with that rounding added.
    {0x2F7744B2, "2.24889246114302E-10", "...301499 rounded up: the 16th digit carries"},
    {0x2F00023E, "1.16423287677137E-10", "...136499 rounded up, in the first field the exact product serves"},
    {0x39D3E5F4, "0.000404163845814765", "...764499 rounded up, positional"},
    {0x3D65777E, "0.05602215975523", "...2299499 rounded up: the carry runs through 99"},
    {0x3E01B2BB, "0.126658365130425", "...424499 rounded up"},
    {0xB38E83B4, "-6.63634693864879E-8", "...878499 rounded up, negative"},
    {0x7F800000, "INF", "+infinity"},
    {0xFF800000, "-INF", "-infinity"},
    {0x7FC00000, "NAN", "quiet NaN"},
    {0xFFC00000, "NAN", "negative NaN"},
    {0x7F800001, "NAN", "signalling NaN"},
};

TEST(IterateText, KnownValues) {
    for (const TextCase& c : TextCases)
        EXPECT_EQ(IterateToText(FromBits(c.Bits), '.').View(), c.Text) << std::hex << c.Bits << ": " << c.Shows;
}

TEST(IterateText, CommaSeparator) {
    EXPECT_EQ(IterateToText(FromBits(0x3F155555), ',').View(), "0,583333313465118");
    EXPECT_EQ(IterateToText(FromBits(0x38D1B717), ',').View(), "9,99999974737875E-5");
    EXPECT_EQ(IterateToText(FromBits(0x42C80000), ',').View(), "100"); // no separator without a fraction
}

// All 78 texts that one press of Start shows, pinned (iterate_texts.txt).
TEST(IterateText, AllTextsOfAPress) {
    const std::vector<std::string> expected = quenlith::test::KnownTexts();
    ASSERT_EQ(expected.size(), std::size_t{SweepCount * UnknownCount}) << "the texts of " << QUENLITH_ITERATE_TEXTS;
    const TIterateTable t = RunJacobiSweeps();
    for (int k = 1; k <= SweepCount; ++k)
        for (int i = 1; i <= UnknownCount; ++i)
            EXPECT_EQ(IterateToText(t.At(i, k), '.').View(), expected[std::size_t((k - 1) * UnknownCount + i - 1)])
                << "x" << i << " iterate " << k;
}

// The golden texts derived without the engine: each iterate's bit pattern
// (iterate_table.txt) as its exact decimal value, rounded to 15 significant
// digits, and laid out in positional notation. The 18-digit intermediate of
// the conversion could round differently from the exact value only for a
// tie or a value whose digits after the 15th read just under 5 (from 499 on,
// here); none of the 78 comes near either, which the test checks too.
namespace exact {

// The exact decimal digits of a positive single m x 2^e with e < 0:
// m x 5^-e, to be read with -e digits after the point.
std::string DigitsTimesFiveTo(std::uint32_t m, int fives) {
    std::string digits = std::to_string(m); // most significant first
    for (int n = 0; n < fives; ++n) {
        int carry = 0;
        for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
            const int d = (*it - '0') * 5 + carry;
            *it = static_cast<char>('0' + d % 10);
            carry = d / 10;
        }
        if (carry) digits.insert(digits.begin(), static_cast<char>('0' + carry));
    }
    return digits;
}

// The text of a single between 10^-4 and 1 with 15 significant digits,
// rounded to nearest; "tie" or "near" marks a value where the conversion's
// intermediate could round otherwise.
std::string Text(std::uint32_t bits, std::string& warning) {
    const std::uint32_t m = quenlith::single::Fraction(bits) | quenlith::single::HiddenBit;
    const int e = static_cast<int>(quenlith::single::ExponentField(bits)) - 150;
    if ((bits >> 31) != 0 || e >= 0) return "out of range";
    std::string digits = DigitsTimesFiveTo(m, -e);
    // value = digits x 10^e: pad to at least -e digits, all after the point.
    if (static_cast<int>(digits.size()) < -e) digits.insert(0, static_cast<std::size_t>(-e) - digits.size(), '0');
    const std::size_t first = digits.find_first_not_of('0');
    const int zerosAfterPoint = static_cast<int>(first);
    if (zerosAfterPoint > 3) return "out of range";
    std::string kept = digits.substr(first, 15);
    const std::string rest = digits.substr(first + 15);
    const std::string half = "5" + std::string(rest.size() - 1, '0');
    if (rest == half) warning = "tie";
    // Within 10^-3 units of the 15th digit below the half: the extended
    // scaling's errors can carry such a value to the half.
    if (rest.compare(0, 3, "499") == 0) warning = "near";
    if (rest > half) { // round up, carrying
        int i = 14;
        while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) return "carry past the first digit";
        ++kept[static_cast<std::size_t>(i)];
    }
    kept.erase(kept.find_last_not_of('0') + 1);
    return "0." + std::string(static_cast<std::size_t>(zerosAfterPoint), '0') + kept;
}

} // namespace exact

TEST(IterateText, GoldenTextsAreTheExactValuesRounded) {
    const auto tableFile = ReadFile(QUENLITH_ITERATE_TABLE);
    ASSERT_TRUE(tableFile) << "cannot read " << QUENLITH_ITERATE_TABLE;
    std::istringstream table(*tableFile);
    std::vector<std::string> patterns;
    for (std::string word; table >> word;) patterns.push_back(word);
    const std::vector<std::string> texts = quenlith::test::KnownTexts();
    ASSERT_EQ(patterns.size(), std::size_t{(SweepCount + 1) * UnknownCount});
    ASSERT_EQ(texts.size(), std::size_t{SweepCount * UnknownCount});
    for (std::size_t n = 0; n < texts.size(); ++n) {
        const auto bits = static_cast<std::uint32_t>(std::stoul(patterns[UnknownCount + n], nullptr, 16));
        std::string warning;
        EXPECT_EQ(exact::Text(bits, warning), texts[n]) << patterns[UnknownCount + n];
        EXPECT_EQ(warning, "") << patterns[UnknownCount + n];
    }
    // The derivation itself, on values whose texts are known.
    std::string warning;
    EXPECT_EQ(exact::Text(0x3DD55555, warning), "0.10416666418314");    // 16th digit rounds up, trailing 0 dropped
    EXPECT_EQ(exact::Text(0x3ECD714F, warning), "0.4012551009655");     // a carry through "99"
    EXPECT_EQ(exact::Text(0x3AAB1E39, warning), "0.00130552717018872"); // the exact value rounds down...
    EXPECT_EQ(warning, "near");                                         // ...where the conversion's rounds up
}

// Every text of a run stays within the column's width, and read back as a
// number it is the single it came from rounded to 15 significant digits:
// at most half a unit of the 15th digit away (the conversion may round up
// from 0.4995 of a unit, through its 18-digit intermediate), so a digit cut
// off rather than rounded fails.
TEST(IterateText, EveryIterateOfARun) {
    const TIterateTable t = RunJacobiSweeps();
    for (int k = 1; k <= SweepCount; ++k)
        for (int i = 1; i <= UnknownCount; ++i) {
            const double value = t.At(i, k);
            const std::string text = IterateToText(t.At(i, k), '.').Str();
            EXPECT_LE(text.size(), 18u);
            const std::string digits = text.substr(text.find_first_not_of("0."));
            EXPECT_LE(std::count_if(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }), 15)
                << text;
            const double unit = std::pow(10.0, std::floor(std::log10(value)) - 14);
            EXPECT_LE(std::fabs(std::stod(text) - value), 0.5005 * unit + 1e-16 * value)
                << text << " is not x" << i << " at iterate " << k << " rounded to 15 digits";
        }
}

TEST(IterateDecimal, DigitStringInvariants) {
    const TIterateDecimal below1 = IterateToDecimal(FromBits(0x3F7FFFFF)); // 0.999999940395355224...
    EXPECT_EQ(below1.DigitString(), "999999940395355");
    EXPECT_EQ(below1.Exponent, 0);
    const TIterateDecimal ten = IterateToDecimal(10.0f); // 0.1 x 10^2
    EXPECT_EQ(ten.DigitString(), "1");
    EXPECT_EQ(ten.Exponent, 2);
    const TIterateDecimal zero = IterateToDecimal(-0.0f);
    EXPECT_EQ(zero.DigitCount, 0);
    EXPECT_FALSE(zero.Negative);
    EXPECT_EQ(zero.Exponent, 0);
    const TIterateDecimal negative = IterateToDecimal(-0.25f);
    EXPECT_TRUE(negative.Negative);
    EXPECT_EQ(negative.DigitString(), "25");
    EXPECT_EQ(negative.Exponent, 0);
}

// Rounding to 15 digits never carries a single up to the power of ten above
// it, so the engine has no step for that carry: only a value within 5 x
// 10^-16 (relative) below a power of ten would need it. The singles nearest
// every power of ten between the smallest and the largest single, either
// side, match the step-by-step conversion, and those whose digits are "1"
// are the power itself.
TEST(IterateDecimal, NoSingleJustBelowAPowerOfTenRoundsUpToIt) {
    for (int k = -45; k <= 38; ++k) {
        const std::string power = "1e" + std::to_string(k);
        float value = std::strtof(power.c_str(), nullptr);
        for (int i = 0; i < 3 && value > 0; ++i) value = std::nextafter(value, 0.0f);
        for (int i = 0; i < 7; ++i, value = std::nextafter(value, INFINITY)) {
            if (value == 0.0f) continue;
            const TIterateDecimal decimal = IterateToDecimal(value);
            ASSERT_EQ(decimal, steps::ReferenceDecimal(value))
                << "near " << power << ": " << IterateToText(value, '.').View();
            if (decimal.DigitString() == "1") {
                const std::string shown = "1e" + std::to_string(decimal.Exponent - 1);
                EXPECT_EQ(static_cast<double>(value), std::strtod(shown.c_str(), nullptr))
                    << IterateToText(value, '.').View() << " is not " << shown << " itself";
            }
        }
    }
}

} // namespace
