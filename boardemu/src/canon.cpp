#include "canon.h"

namespace bemu {

int CanonReader::argumentCount(int code, const std::vector<int32_t>& w, size_t a, bool& known) const {
  known = true;
  bool old = version_ < 3;
  switch (code) {
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
    case 18:
    case 20:
    case 21:
    case 26:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
    case 43:
    case 44:
    case 45:
    case 51:
    case 53:
    case 54:
    case 64:
    case 72: return 0;
    case 2:
    case 4:
    case 6:
    case 7:
    case 9:
    case 10:
    case 11:
    case 15:
    case 19:
    case 30:
    case 32:
    case 33:
    case 34:
    case 42:
    case 46:
    case 49:
    case 50:
    case 57:
    case 58:
    case 63:
    case 66:
    case 68:
    case 69:
    case 70: return 1;
    case 1:
    case 56:
    case 65:
    case 67: return 2;
    case 25:
    case 31:
    case 59:
    case 60: return 3;
    case 5:
    case 23:
    case 52: return 6;
    case 24: return 7;
    case 22:
    case 55: return 9;
    case 71: return 13;
    case 3: return old ? 6 : 7;
    case 8:
    case 27: return old ? 1 : 3;
    case 28: return old ? 1 : 9;
    case 29: return old ? 1 : 2;
    case 48: return old ? 2 : 3;
    case 47:
      if (a >= w.size()) {
        known = false;
        return 0;
      }
      return w[a];  // counts itself
    case 61:
      if (a + 1 >= w.size()) {
        known = false;
        return 0;
      }
      return w[a + 1] < 0 ? -1 : w[a + 1] + 2;
    case 62:
      if (a >= w.size()) {
        known = false;
        return 0;
      }
      return (w[a] == 0 || w[a] == 1) ? 1 : 13;
    default: return -1;
  }
}

CanonReader::Status CanonReader::next(const std::vector<int32_t>& w, size_t& pos, CanonCommand& out) {
  while (pos < w.size() && w[pos] == 0) ++pos;
  if (pos >= w.size()) return Status::NeedMore;
  uint32_t header = static_cast<uint32_t>(w[pos]);
  int code = static_cast<int>(header & 0xFF);
  if (code == 0 || code > 72) return Status::Bad;
  size_t p = pos + 1;
  // INIT_CANON tells the stream version; streams below version 5 carry no id words.
  if (code == 1) {
    if (p + 2 < w.size() && w[p + 1] == 1 && w[p + 2] >= 5)
      version_ = w[p + 2];  // header, id, 1, version
    else if (p + 1 < w.size() && w[p] == 1 && w[p + 1] >= 1 && w[p + 1] < 5)
      version_ = w[p + 1];  // no id word
    else if (p + 2 < w.size())
      version_ = w[p + 2];
    else
      return Status::NeedMore;
  }
  bool hasId = version_ >= 5;
  if (hasId && p >= w.size()) return Status::NeedMore;
  uint32_t id = hasId ? static_cast<uint32_t>(w[p++]) : 0;
  bool known = true;
  int n = argumentCount(code, w, p, known);
  if (!known) return Status::NeedMore;
  if (n < 0) return Status::Bad;
  if (p + static_cast<size_t>(n) > w.size()) return Status::NeedMore;
  out.code = code;
  out.line = header >> 8;
  out.id = id;
  out.position = pos;
  out.args.assign(w.begin() + static_cast<long>(p), w.begin() + static_cast<long>(p + n));
  pos = p + n;
  return Status::Ok;
}

}  // namespace bemu
