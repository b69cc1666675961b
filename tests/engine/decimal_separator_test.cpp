// The separator from real locales: the test compiles de_DE (","), en_US (".")
// and ps_AF (a two-byte separator) into a folder of its own and points the C
// library there with LOCPATH.
#include "engine/IterateText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

using namespace quenlith;

namespace {

class DecimalSeparator : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Folder = std::filesystem::temp_directory_path() / ("quenlith-locales-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Folder);
        for (const char* name : {"de_DE", "en_US", "ps_AF"}) {
            const std::string command = "localedef -i " + std::string(name) + " -f UTF-8 " +
                                        (Folder / (std::string(name) + ".UTF-8")).string() + " 2>/dev/null";
            Built = Built && std::system(command.c_str()) == 0;
        }
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(Folder); }

    void SetUp() override {
        if (!Built) GTEST_SKIP() << "localedef could not build the test locales";
        ::setenv("LOCPATH", Folder.c_str(), 1);
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) ::unsetenv(name);
    }
    void TearDown() override {
        ::unsetenv("LOCPATH");
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) ::unsetenv(name);
    }

    static char Load(const char* lcAll, const char* lcNumeric, const char* lang) {
        auto set = [](const char* name, const char* value) {
            value ? ::setenv(name, value, 1) : ::unsetenv(name);
        };
        set("LC_ALL", lcAll);
        set("LC_NUMERIC", lcNumeric);
        set("LANG", lang);
        LoadDecimalSeparator();
        return quenlith::DecimalSeparator();
    }

    static inline std::filesystem::path Folder;
    static inline bool Built = true;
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
        {nullptr, nullptr, "ps_AF.UTF-8", '.'}, // U+066B is two bytes
        {nullptr, nullptr, "C", '.'},
        {nullptr, nullptr, nullptr, '.'},
        {nullptr, nullptr, "xx_NOWHERE.UTF-8", '.'}, // not installed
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
    EXPECT_EQ(IterateToText(0.583333313465118408203125f).View(), "0,583333313465118");
    Load(nullptr, nullptr, "en_US.UTF-8");
    EXPECT_EQ(IterateToText(0.583333313465118408203125f).View(), "0.583333313465118");
}

TEST_F(DecimalSeparator, LeavesTheProcessLocaleAlone) {
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    Load(nullptr, nullptr, "de_DE.UTF-8");
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
    // and does not follow it either
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    Load(nullptr, nullptr, "en_US.UTF-8");
    EXPECT_EQ(quenlith::DecimalSeparator(), '.');
    std::setlocale(LC_NUMERIC, before.c_str());
}

} // namespace
