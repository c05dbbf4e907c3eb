#pragma once

#include <QString>

// How a person's display name and a typed phone number are read, the same everywhere.
namespace personText {

// Up to two whole characters for an avatar: "?" when the name has no word, the word itself
// when it has one (its first two characters), else the first character of the first and of the
// last word; upper-cased. A character is what a reader sees as one, so an emoji or a letter with
// its marks is never cut in half.
QString initials(const QString &name);

// A typed phone number with its international call prefix "00" read as "+": the text trimmed,
// and when its first digit run starts with "00" (nothing but blanks, brackets or hyphens before
// it, and no "+"), those two zeros become one "+". Other characters are left for the caller.
QString withPlusPrefix(const QString &typed);

} // namespace personText
