// Encipherment of a machine macro ("name.ngc" to "name.ngx" beside it) through the compiler library, after an
// optional compaction (blanks and comments dropped) and a check that no row is longer than the library reads.
//
// The compacted plain copy is made in a private temporary folder (mode 0700) that is removed on every way out,
// exceptions included, so the macro being protected never stays readable in clear. The library enciphers with its
// own key (an all-zero key is passed); the key is never logged.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

struct TCNCEncryptionKey;

// Longest row the library accepts in a macro.
constexpr int32_t MaxMacroRowLength = 250;

// The row without blanks and comments: blanks and tabs outside double-quoted strings are dropped, a "(" comment up to
// its ")" (to the row's end when unclosed), and ";" ends the row; inside a string everything stays.
QString CompactGCodeLine(const QString& Line);

// Length in characters of the longest row of the file; rows end with CR LF, CR or a lone LF, and the last row counts
// whether or not a break ends it. -1 when the file cannot be read.
int32_t GetMaxRowLength(const QString& FileName);

// Writes the compacted rows of Source (one row per source row, so line numbers stay) to Destination, rows ended by
// CR LF. False when Source cannot be read or Destination cannot be written.
bool CompactGCodeFile(const QString& Source, const QString& Destination);

enum TMacroEncryptResult : uint8_t {
  mer_Done,
  mer_Unreadable,    // the (compacted) macro could not be read
  mer_RowTooLong,    // a row is longer than MaxMacroRowLength
  mer_LibraryFailed  // the library refused or failed
};

// The library's encipher call; tests put their own in its place.
using TEncryptFileFunc =
    std::function<int32_t(const QString& Source, const TCNCEncryptionKey& Key, const QString& Destination)>;

// The ".ngx" file of a macro: same folder, same base name.
QString EncryptedMacroFileName(const QString& FileName);

// Enciphers FileName to EncryptedMacroFileName(FileName), compacted first when Compact. Exceptions of the steps
// pass to the caller, after the private copy has been removed.
TMacroEncryptResult EncryptMacroFile(const QString& FileName, bool Compact, const TEncryptFileFunc& Encrypt);
TMacroEncryptResult EncryptMacroFile(const QString& FileName, bool Compact);
