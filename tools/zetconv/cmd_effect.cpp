#include "commands.h"

namespace zct {

int CmdEffect(int, char**) { return Fail("effect", "not available in this build"); }

}  // namespace zct
