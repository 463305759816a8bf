#pragma once
// Which character set the user's locale names, read from the locale's name alone: the C
// library's locale files and character set modules are never loaded, so a static program
// behaves alike on every release of that library.

#include <string>
#include <string_view>

/// The locale name that decides the character type, as the C library picks it: LC_ALL, else
/// LC_CTYPE, else LANG, the first that is set and not empty; "" when none is.
std::string environment_locale_name();
/// The C library's normal form of a character set name: letters in lower case and digits,
/// everything else dropped, and "iso" before a name of digits alone ("ISO-8859-1" and
/// "iso8859-1" are both "iso88591").
std::string normalise_codeset(std::string_view codeset);
/// The normalised character set of a locale name (language_TERRITORY.codeset@modifier): its
/// codeset part when it has one; "" for "", "C" and "POSIX"; for a name without one, the set
/// that the C library's locale of that name was defined with (fr_FR is ISO-8859-1, fr_FR@euro
/// ISO-8859-15, ru_RU ISO-8859-5); "utf8" for any other name, as every locale defined since is.
std::string codeset_of_locale(std::string_view name);
