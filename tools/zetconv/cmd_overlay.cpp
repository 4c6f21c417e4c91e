#include "commands.h"

namespace zct {

int CmdOverlay(int, char**) { return Fail("overlay", "not available in this build"); }

}  // namespace zct
