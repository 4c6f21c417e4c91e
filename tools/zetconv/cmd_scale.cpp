#include "commands.h"

namespace zct {

int CmdScale(int, char**) { return Fail("scale", "not available in this build"); }

}  // namespace zct
