#include "commands.h"

namespace zct {

int CmdDenoise(int, char**) { return Fail("denoise", "not available in this build"); }

}  // namespace zct
