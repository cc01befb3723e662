// mk_compile: compiles a G-code program through the compiler's exported functions, writes its
// canonical stream file and prints the lines per second.
//
//   mk_compile PROGRAM OUTPUT [--params FILE] [--tools FILE] [--dir FOLDER] [--macros FOLDER]
//                             [--axes MASK] [--messages FILE]
//
// Without --params and --tools, empty parameter and tool files are made in a temporary folder
// (their written-back ".new" copies land there too). The system subprogram folder defaults to
// the program's folder.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mk_compiler.h"

namespace {

// Returns 2 so that main can pass it on as the exit status, distinct from the 1 used when a step
// fails.
int usage() {
  std::fprintf(stderr,
               "usage: mk_compile PROGRAM OUTPUT [--params FILE] [--tools FILE] [--dir FOLDER] [--macros FOLDER] "
               "[--axes MASK] [--messages FILE]\n");
  return 2;
}

// Counts newlines, plus one for a last line without its newline: "a\nb" has one newline and ends
// in b, so it gives 2. An empty file gives 0 because last starts as a newline, and -1 means that
// the file could not be opened.
long count_lines(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  long lines = 0;
  int last = '\n';
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
    for (size_t i = 0; i < n; ++i)
      if (buf[i] == '\n') ++lines;
    last = buf[n - 1];
  }
  std::fclose(f);
  return last == '\n' ? lines : lines + 1;
}

// "dir/a.ngc" gives "dir" and a bare "a.ngc" gives ".". For "/a.ngc" the slash is at 0, so one
// character is kept and the result is "/", not an empty string.
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

bool write_text(const std::string& path, const char* text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fputs(text, f);
  // Buffered text may reach the disk only on closing, so the result of fclose decides success.
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const char* program = argv[1];
  const char* output = argv[2];
  std::string params, tools, dir = folder_of(program), macros, messages;
  // The default sets the six lowest bits. --axes is parsed with base 0, so 7 and 0x07 mean the
  // same, and the cast at Init passes on just the low 16 bits.
  unsigned long axes = 0x3F;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    // Each option takes a value, so an option in last place is a usage error.
    if (i + 1 >= argc) return usage();
    const char* v = argv[++i];
    if (a == "--params")
      params = v;
    else if (a == "--tools")
      tools = v;
    else if (a == "--dir")
      dir = v;
    else if (a == "--macros")
      macros = v;
    else if (a == "--axes")
      axes = std::strtoul(v, nullptr, 0);
    else if (a == "--messages")
      messages = v;
    else
      return usage();
  }
  // Stays empty when both files are given; the clean-up at the end uses that to tell whether a
  // folder was made.
  std::string temp;
  if (params.empty() || tools.empty()) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/mk_compile_XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("mk_compile: temporary folder");
      return 1;
    }
    temp = pattern;
    if (params.empty()) {
      params = temp + "/parameters.var";
      write_text(params, "");
    }
    if (tools.empty()) {
      tools = temp + "/tools.tbl";
      write_text(tools, "Slot\tToolId\tToolType\tDiameter[mm]\tToolOffsetX[mm]\tToolOffsetY[mm]\tToolOffsetZ[mm]\n\n");
    }
  }
  // Counting before the clock starts keeps this extra pass out of the rate, and an unreadable
  // program is reported before Init.
  const long lines = count_lines(program);
  if (lines < 0) {
    std::fprintf(stderr, "mk_compile: cannot read %s\n", program);
    return 1;
  }
  int r = VelmoraCncCompilerInit(params.c_str(), tools.c_str(), dir.c_str(), nullptr,
                                 messages.empty() ? nullptr : messages.c_str(), static_cast<uint16_t>(axes));
  if (r != 0) {
    std::fprintf(stderr, "mk_compile: Init failed with %d\n", r);
    return 1;
  }
  if (!macros.empty()) VelmoraCncCompilerSetUserMacroDirectory(macros.c_str());
  // The time covers the compile call alone, without Init or the writing of the output.
  const auto start = std::chrono::steady_clock::now();
  r = VelmoraCncCompilerCompileFromFile(program, 0, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (r != 0) {
    int32_t code = 0, line = 0, line_in_file = 0;
    // One byte longer than the size passed below and zero-filled, so a name of 256 characters
    // would still be terminated.
    char file[257] = {};
    VelmoraCncCompilerGetErrorInfoEvo(&code, &line, &line_in_file, 256, file);
    std::fprintf(stderr, "mk_compile: compile result %d, error %d at line %d (%s:%d)\n", r, code, line, file,
                 line_in_file);
    return 1;
  }
  if (VelmoraCncCompilerWriteCanonCmdBufferToFile(output) != 0) {
    std::fprintf(stderr, "mk_compile: cannot write %s\n", output);
    return 1;
  }
  uint64_t words = 0;
  // Called for the word count only; the returned pointer is not needed.
  VelmoraCncCompilerGetCanonCmdBuffer(&words);
  std::printf("%ld lines in %.3f s: %.0f lines/s, %llu canon words\n", lines, seconds,
              seconds > 0 ? lines / seconds : 0.0, static_cast<unsigned long long>(words));
  if (!temp.empty()) {
    // rmdir removes only an empty folder, so the files must go first. Unlinking a name that was
    // never created simply fails, which covers runs where just one of the two files was made here.
    for (const char* name : {"/parameters.var", "/parameters.var.new", "/tools.tbl", "/tools.tbl.new"})
      unlink((temp + name).c_str());
    rmdir(temp.c_str());
  }
  return 0;
}
