// Texts of the interpreter error codes 3 to 196 as the library reports them.
#include "compiler.h"

namespace {

// Maps a numeric interpreter error code to a fixed English text. The table is dense and ordered by
// code, with its first entry for code 3 and its last for 196, and compiler_error_text checks the
// range before it indexes by code minus 3. Position alone ties a text to its code; the numbers at
// the line ends are only for the reader. Inserting or removing an entry therefore shifts every
// later text, and a dropped comma does the same, because C++ joins two neighbouring string
// literals into one. The table is constant and shares no state with the interpreter.
const char* const kErrorTexts[] = {
    "No error",                                                // 3
    "A file is already open",                                  // 4
    "All axes missing with g92",                               // 5
    "All axes missing with motion code",                       // 6
    "Arc radius too small to reach end point",                 // 7
    "Argument to acos out of range",                           // 8
    "Argument to asin out of range",                           // 9
    "Attempt to divide by zero",                               // 10
    "Attempt to raise negative to non integer power",          // 11
    "Bad character used",                                      // 12
    "Bad format unsigned integer",                             // 13
    "Bad number format",                                       // 14
    "Bug bad g code modal group 0",                            // 15
    "Bug code not g0 or g1",                                   // 16
    "Bug code not g17 g18 or g19",                             // 17
    "Bug code not g20 or g21",                                 // 18
    "Bug code not g28 or g30",                                 // 19
    "Bug code not g2 or g3",                                   // 20
    "Bug code not g40 g41 or g42",                             // 21
    "Bug code not g43 or g49",                                 // 22
    "Bug code not g4 g10 g28 g30 g53 or g92 series",           // 23
    "Bug code not g61 g61 1 or g64",                           // 24
    "Bug code not g90 or g91",                                 // 25
    "Bug code not g93 or g94",                                 // 26
    "Bug code not g98 or g99",                                 // 27
    "Bug code not in g92 series",                              // 28
    "Bug code not in range g54 to g593",                       // 29
    "Bug code not m0 m1 m2 m30 m60",                           // 30
    "Bug distance mode not g90 or g91",                        // 31
    "Bug function should not have been called",                // 32
    "Bug in tool radius comp",                                 // 33
    "Bug plane not xy yz or xz",                               // 34
    "Bug side not right or left",                              // 35
    "Bug unknown motion code",                                 // 36
    "Bug unknown operation",                                   // 37
    "Cannot change axis offsets with cutter radius comp",      // 38
    "Cannot change units with cutter radius comp",             // 39
    "Cannot create backup file",                               // 40
    "Cannot do g1 with zero feed rate",                        // 41
    "Cannot do zero repeats of cycle",                         // 42
    "Cannot make arc with zero feed rate",                     // 43
    "Cannot move rotary axes during probing",                  // 44
    "Cannot open backup file",                                 // 45
    "Cannot open variable file",                               // 46
    "Cannot probe in inverse time feed mode",                  // 47
    "Cannot probe with cutter radius comp on",                 // 48
    "Cannot probe with zero feed rate",                        // 49
    "Cannot put a b in canned cycle",                          // 50
    "Cannot put a c in canned cycle",                          // 51
    "Cannot put an a in canned cycle",                         // 52
    "Cannot turn cutter radius comp on out of xy plane",       // 53
    "Cannot turn cutter radius comp on when on",               // 54
    "Cannot use a word",                                       // 55
    "Cannot use axis values with g80",                         // 56
    "Cannot use axis values without a g code that uses them",  // 57
    "Cannot use b word",                                       // 58
    "Cannot use c word",                                       // 59
    "Cannot use g28 or g30 with cutter radius comp",           // 60
    "Cannot use g53 incremental",                              // 61
    "Cannot use g53 with cutter radius comp",                  // 62
    "Cannot use two g codes that both use axis values",        // 63
    "Cannot use xz plane with cutter radius comp",             // 64
    "Cannot use yz plane with cutter radius comp",             // 65
    "Command too long",                                        // 66
    "Concave corner with cutter radius comp",                  // 67
    "Coordinate system index parameter 5220 out of range",     // 68
    "Current point same as end point of arc",                  // 69
    "Cutter gouging with cutter radius comp",                  // 70
    "D word with no g41 or g42",                               // 71
    "Dwell time missing with g4",                              // 72
    "Dwell time p word missing with g82",                      // 73
    "Dwell time p word missing with g86",                      // 74
    "Dwell time p word missing with g88",                      // 75
    "Dwell time p word missing with g89",                      // 76
    "Equal sign missing in parameter setting",                 // 77
    "F word missing with inverse time arc move",               // 78
    "F word missing with inverse time g1 move",                // 79
    "File ended with no percent sign",                         // 80
    "File ended with no percent sign or program end",          // 81
    "File name too long",                                      // 82
    "File not open",                                           // 83
    "G code out of range",                                     // 84
    "H word with no g43",                                      // 85
    "I word given for arc in yz plane",                        // 86
    "I word missing with g87",                                 // 87
    "I word with no g2 or g3 or g87 to use it",                // 88
    "J word given for arc in xz plane",                        // 89
    "J word missing with g87",                                 // 90
    "J word with no g2 or g3 or g87 to use it",                // 91
    "K word given for arc in xy plane",                        // 92
    "K word missing with g87",                                 // 93
    "K word with no g2 or g3 or g87 to use it",                // 94
    "L word with no canned cycle or g10",                      // 95
    "Left bracket missing after slash with atan",              // 96
    "Left bracket missing after unary operation name",         // 97
    "Line number greater than 99999",                          // 98
    "Line with g10 does not have l2",                          // 99
    "M code greater than 99",                                  // 100
    "Mixed radius ijk format for arc",                         // 101
    "Multiple a words on one line",                            // 102
    "Multiple b words on one line",                            // 103
    "Multiple c words on one line",                            // 104
    "Multiple d words on one line",                            // 105
    "Multiple f words on one line",                            // 106
    "Multiple h words on one line",                            // 107
    "Multiple i words on one line",                            // 108
    "Multiple j words on one line",                            // 109
    "Multiple k words on one line",                            // 110
    "Multiple l words on one line",                            // 111
    "Multiple p words on one line",                            // 112
    "Multiple q words on one line",                            // 113
    "Multiple r words on one line",                            // 114
    "Multiple s words on one line",                            // 115
    "Multiple t words on one line",                            // 116
    "Multiple x words on one line",                            // 117
    "Multiple y words on one line",                            // 118
    "Multiple z words on one line",                            // 119
    "Must use g0 or g1 with g53",                              // 120
    "Negative argument to sqrt",                               // 121
    "Negative d word tool radius index used",                  // 122
    "Negative f word used",                                    // 123
    "Negative g code used",                                    // 124
    "Negative h word tool length offset index used",           // 125
    "Negative l word used",                                    // 126
    "Negative m code used",                                    // 127
    "Negative or zero q value used",                           // 128
    "Negative p word used",                                    // 129
    "Negative spindle speed used",                             // 130
    "Negative tool id used",                                   // 131
    "Nested comment found",                                    // 132
    "No characters found in reading real value",               // 133
    "No digits found where real number should be",             // 134
    "Non integer value for integer",                           // 135
    "Null missing after newline",                              // 136
    "Offset index missing",                                    // 137
    "P value not an integer with g10 l2",                      // 138
    "P value out of range with g10 l2",                        // 139
    "P word with no g4 g10 g82 g86 g88 g89",                   // 140
    "Parameter file out of order",                             // 141
    "Parameter number out of range",                           // 142
    "Q word missing with g83",                                 // 143
    "Q word with no g83",                                      // 144
    "Queue is not empty after probing",                        // 145
    "R clearance plane unspecified in cycle",                  // 146
    "R i j k words all missing for arc",                       // 147
    "R less than x in cycle in yz plane",                      // 148
    "R less than y in cycle in xz plane",                      // 149
    "R less than z in cycle in xy plane",                      // 150
    "R word with no g code that uses it",                      // 151
    "Radius to end of arc differs from radius to start",       // 152
    "Radius too small to reach end point",                     // 153
    "Required parameter missing",                              // 154
    "Selected tool slot number too large",                     // 155
    "Slash missing after first atan argument",                 // 156
    "Spindle not turning clockwise in g84",                    // 157
    "Spindle not turning in g86",                              // 158
    "Spindle not turning in g87",                              // 159
    "Spindle not turning in g88",                              // 160
    "Sscanf failed",                                           // 161
    "Start point too close to probe point",                    // 162
    "Too many m codes on line",                                // 163
    "Tool length offset index too big",                        // 164
    "Tool max too large",                                      // 165
    "Tool radius index too big",                               // 166
    "Tool radius not less than arc radius with comp",          // 167
    "Two g codes used from same modal group",                  // 168
    "Two m codes used from same modal group",                  // 169
    "Unable to open file",                                     // 170
    "Unclosed comment found",                                  // 171
    "Unclosed expression",                                     // 172
    "Unknown g code used",                                     // 173
    "Unknown m code used",                                     // 174
    "Unknown operation",                                       // 175
    "Unknown operation name starting with a",                  // 176
    "Unknown operation name starting with m",                  // 177
    "Unknown operation name starting with o",                  // 178
    "Unknown operation name starting with x",                  // 179
    "Unknown word starting with a",                            // 180
    "Unknown word starting with c",                            // 181
    "Unknown word starting with e",                            // 182
    "Unknown word starting with f",                            // 183
    "Unknown word starting with l",                            // 184
    "Unknown word starting with r",                            // 185
    "Unknown word starting with s",                            // 186
    "Unknown word starting with t",                            // 187
    "Unknown word where unary operation could be",             // 188
    "X and y words missing for arc in xy plane",               // 189
    "X and z words missing for arc in xz plane",               // 190
    "X value unspecified in yz plane canned cycle",            // 191
    "X y and z words all missing with g38 2",                  // 192
    "Y and z words missing for arc in yz plane",               // 193
    "Y value unspecified in xz plane canned cycle",            // 194
    "Z value unspecified in xy plane canned cycle",            // 195
    "Zero or negative argument to ln",                         // 196
};

}  // namespace

// Never returns null, so the result can go straight into a message. Both the table texts and the
// fallback are string literals that live as long as the program: callers must not free or modify
// them, and may keep the pointer without copying. Nothing is written here, so calls from several
// threads do not disturb each other. Code 0, which the control flow functions return for success,
// is not in the table and gives the fallback text, so test for success before asking for a text;
// "No error" belongs to code 3.
const char* compiler_error_text(int32_t code) {
  // Both ends are inclusive: 3 and 196 have texts, while 2, 197 and any negative code get the
  // fallback. The interpreter's codes above 196, such as 253, therefore also read as unknown here.
  // The upper limit is written by hand and not taken from the size of the table, so the two must
  // change together: a text appended for 197 stays unreachable until the limit is raised, and a
  // limit raised without a new text would read past the end of the array.
  if (code < 3 || code > 196) return "Unknown error, bad error code";
  // The offset is 3 because the table has no entries for codes 0 to 2. Code 3 reads index 0, code
  // 10 reads index 7, "Attempt to divide by zero", and code 196 reads index 193, the last of the
  // 194 entries. The range check has to come first: it keeps the index from going negative and the
  // subtraction from overflowing for codes near the lowest int32_t. If the table ever starts at
  // another code, this offset and the lower limit of the check must move together.
  return kErrorTexts[code - 3];
}
