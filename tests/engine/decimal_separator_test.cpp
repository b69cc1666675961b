// The separator from real locales: de_DE (","), en_US ("."), ps_AF (a
// two-byte separator), en_XA (an empty one) and en_XB in ISO-8859-1 (the
// middle dot, one byte beyond ASCII), compiled for the tests
// (tests/make_test_locales.sh) into the folder that QUENLITH_TEST_LOCALES
// names, which LOCPATH points the C library to.
#include "engine/IterateText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace quenlith;

namespace {

class DecimalSeparator : public ::testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv("QUENLITH_TEST_LOCALES");
        ASSERT_NE(folder, nullptr) << "QUENLITH_TEST_LOCALES names no folder of compiled locales; run through ctest";
        for (const char* name : {"de_DE.UTF-8", "en_US.UTF-8", "ps_AF.UTF-8", "en_XA.UTF-8", "en_XB.ISO-8859-1"})
            if (!std::filesystem::is_directory(std::filesystem::path(folder) / name))
                GTEST_SKIP() << "the test locale " << name << " could not be made in " << folder
                             << " (localedef, Debian package locales)";
        ::setenv("LOCPATH", folder, 1);
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) ::unsetenv(name);
    }
    void TearDown() override {
        ::unsetenv("LOCPATH");
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) ::unsetenv(name);
    }

    static char Load(const char* lcAll, const char* lcNumeric, const char* lang) {
        auto set = [](const char* name, const char* value) { value ? ::setenv(name, value, 1) : ::unsetenv(name); };
        set("LC_ALL", lcAll);
        set("LC_NUMERIC", lcNumeric);
        set("LANG", lang);
        LoadDecimalSeparator();
        return quenlith::DecimalSeparator();
    }
};

TEST_F(DecimalSeparator, FromTheUsersLocale) {
    struct Case {
        const char* LcAll;
        const char* LcNumeric;
        const char* Lang;
        char Expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", ','},
        {nullptr, nullptr, "en_US.UTF-8", '.'},
        {nullptr, nullptr, "ps_AF.UTF-8", '.'},         // U+066B is two bytes
        {nullptr, nullptr, "en_XA.UTF-8", '.'},         // no separator at all
        {nullptr, nullptr, "en_XB.ISO-8859-1", '\xB7'}, // one byte, the middle dot
        {nullptr, nullptr, "C", '.'},
        {nullptr, nullptr, nullptr, '.'},
        {nullptr, nullptr, "xx_NOWHERE.UTF-8", '.'},        // not installed
        {"de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", ','}, // LC_ALL wins
        {"en_US.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", '.'},
        {nullptr, "de_DE.UTF-8", "en_US.UTF-8", ','}, // then LC_NUMERIC
        {nullptr, "en_US.UTF-8", "de_DE.UTF-8", '.'},
    };
    for (const Case& c : cases) {
        Load("de_DE.UTF-8", nullptr, nullptr); // a failed load must not keep this ","
        EXPECT_EQ(Load(c.LcAll, c.LcNumeric, c.Lang), c.Expected)
            << "LC_ALL=" << (c.LcAll ? c.LcAll : "") << " LC_NUMERIC=" << (c.LcNumeric ? c.LcNumeric : "")
            << " LANG=" << (c.Lang ? c.Lang : "");
    }
}

TEST_F(DecimalSeparator, TextsUseTheSeparatorLoadedLast) {
    Load(nullptr, nullptr, "de_DE.UTF-8");
    // The literal is the float's exact value, cut here to 15 significant digits, so only the
    // separator can differ between the two texts.
    EXPECT_EQ(IterateToText(0.583333313465118408203125f).View(), "0,583333313465118");
    Load(nullptr, nullptr, "en_US.UTF-8");
    EXPECT_EQ(IterateToText(0.583333313465118408203125f).View(), "0.583333313465118");
}

TEST_F(DecimalSeparator, LeavesTheProcessLocaleAlone) {
    // Copied into a string because a later setlocale call may overwrite the buffer it returned.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    Load(nullptr, nullptr, "de_DE.UTF-8");
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
    // and does not follow it either
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // The process locale now says "," and the environment ".", so getting '.' shows that the
    // environment decides.
    Load(nullptr, nullptr, "en_US.UTF-8");
    EXPECT_EQ(quenlith::DecimalSeparator(), '.');
    // Puts the locale back for later tests in this process. The check above is an EXPECT, so a
    // failure there still reaches this line.
    std::setlocale(LC_NUMERIC, before.c_str());
}

} // namespace
