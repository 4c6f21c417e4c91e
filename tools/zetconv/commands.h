// The zetconv subcommands.  Each returns the process exit status.
#ifndef ZETCONV_TOOL_COMMANDS_H
#define ZETCONV_TOOL_COMMANDS_H

#include <string>

namespace zct {

int CmdConvert(int argc, char** argv);
int CmdDemo(int argc, char** argv);
int CmdScale(int argc, char** argv);
int CmdDenoise(int argc, char** argv);
int CmdEffect(int argc, char** argv);
int CmdOverlay(int argc, char** argv);
int CmdPipeline(int argc, char** argv);
int CmdPlay(int argc, char** argv);

// Prints "zetconv <cmd>: <message>" on stderr and returns 1.
int Fail(const char* cmd, const std::string& message);

}  // namespace zct

#endif
