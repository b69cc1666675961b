// The decimal separator: one character for the whole process, read from
// the user's locale by the operating system's own means.
#include "engine/IterateText.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <langinfo.h>
#include <locale.h>
#endif

namespace quenlith {

namespace detail {
char LoadedDecimalSeparator = '.';
} // namespace detail

void LoadDecimalSeparator() {
#if defined(_WIN32)
    // Two bytes: a one-byte separator and its terminator, so a result of
    // exactly 2. An empty separator gives 1 (the terminator alone) and a
    // longer one makes the call fail; both give ".". A separator that the
    // ANSI code page cannot hold comes back as the code page's default
    // character (or a best-fit look-alike), which is no separator either:
    // the wide separator must convert to that one byte exactly.
    const LCID locale = GetThreadLocale();
    char buffer[2] = {0, 0};
    char separator = '.';
    if (GetLocaleInfoA(locale, LOCALE_SDECIMAL, buffer, sizeof buffer) == 2) {
        wchar_t wide[2] = {0, 0};
        char narrow = 0;
        BOOL usedDefault = FALSE;
        if (GetLocaleInfoW(locale, LOCALE_SDECIMAL, wide, 2) == 2 &&
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, 1, &narrow, 1, nullptr, &usedDefault) == 1 &&
            !usedDefault && narrow == buffer[0])
            separator = buffer[0];
    }
    detail::LoadedDecimalSeparator = separator;
#else
    // The user's numeric locale as the environment names it (LC_ALL, then
    // LC_NUMERIC, then LANG), read into a locale object of our own so that
    // the process locale stays as it is.
    char separator = '.';
    if (locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
        const char* radix = nl_langinfo_l(RADIXCHAR, locale);
        if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') separator = radix[0];
        freelocale(locale);
    }
    detail::LoadedDecimalSeparator = separator;
#endif
}

} // namespace quenlith
