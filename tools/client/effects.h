// The effect types of CDFSFilter as the clients name them: one table for the
// zetconv tool and the GStreamer element (names, mask counts, descriptions).
#ifndef ZETCONV_CLIENT_EFFECTS_H
#define ZETCONV_CLIENT_EFFECTS_H

#include <string>

namespace zct {

struct EffectInfo {
  int type;             // DFS::FilterType value, 0..13
  const char* name;     // e.g. "pencil-sketch"
  int masks;            // masks the type needs (type 0: none, up to 4 accepted)
  const char* summary;  // what it does
  const char* variants; // how its MMX / SSE2 variants differ from the plain form, or nullptr
};

constexpr int kEffectTypes = 14;
// Entry t describes type t.
const EffectInfo& Effect(int type);
// A type by number ("6") or name ("pencil-sketch"); nullptr when neither.
const EffectInfo* FindEffect(const std::string& numberOrName);
// Masks type needs; -1 outside 0..13.
int EffectMaskCount(int type);
// "0 none, 1 contrast, ..." for help texts and errors.
std::string EffectNameList();

}  // namespace zct

#endif
