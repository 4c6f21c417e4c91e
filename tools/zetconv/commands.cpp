/*
 * Gives subcommands one error exit whose result they can return directly.
 */
#include "commands.h"

#include <cstdio>

namespace zct {

int Fail(const char* cmd, const std::string& message) {
  std::fprintf(stderr, "zetconv %s: %s\n", cmd, message.c_str());
  return 1;
}

}  // namespace zct
